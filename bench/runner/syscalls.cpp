// System calls counted by strace attached to the running program (strace -c): the counts are
// exact, the timing under strace is not, so nothing else is measured meanwhile.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "runner/scenarios.hpp"

namespace bench {

std::optional<std::vector<std::pair<std::string, long>>> countSyscalls(
    Session& s, const std::function<void()>& body, const std::string& only) {
  const std::string out = "/tmp/quillon-bench-strace-" + std::to_string(::getpid()) + ".txt";
  const std::string pid = std::to_string(s.pid());
  std::vector<std::string> argv = {"strace", "-c", "-o", out, "-p", pid};
  if (!only.empty()) argv.insert(argv.begin() + 2, {"-e", "trace=" + only});
  const pid_t tracer = ::fork();
  if (tracer < 0) return std::nullopt;
  if (tracer == 0) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // strace reports attaching on its standard error; the table stays clean.
    std::freopen("/dev/null", "w", stderr);
    ::execvp("strace", args.data());
    ::_exit(127);
  }
  s.idle(500'000'000);  // attached by then
  body();
  ::kill(tracer, SIGINT);
  int status = 0;
  ::waitpid(tracer, &status, 0);
  std::ifstream in(out);
  std::vector<std::pair<std::string, long>> counts;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    // % time, seconds, usecs/call, calls, [errors], name
    if (w.size() < 5 || w.back() == "total" || w.back() == "syscall") continue;
    if (w[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    counts.emplace_back(w.back(), std::stol(w[3]));
  }
  ::unlink(out.c_str());
  if (!WIFEXITED(status) && counts.empty()) return std::nullopt;
  return counts;
}

long callsOf(const std::vector<std::pair<std::string, long>>& counts, const std::string& name) {
  for (const auto& [n, c] : counts) {
    if (n == name) return c;
  }
  return 0;
}

long totalCalls(const std::vector<std::pair<std::string, long>>& counts) {
  long total = 0;
  for (const auto& entry : counts) total += entry.second;
  return total;
}

}  // namespace bench
