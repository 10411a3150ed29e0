// Rig sharing, side by side with Debian's rigctld (the IC-735 backend) driving the same simulated
// radio at 1200 baud: a set's request to the first byte of its frame on the bus and to its RPRT,
// reads to their answers, and CPU while four clients poll once a second. Then a session like
// WSJT-X's with four clients against Quillon: every answer checked, memory before and after.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "runner/bus_tap.hpp"
#include "runner/scenarios.hpp"

namespace bench {

namespace {

constexpr int kIc735Model = 3019;
constexpr int64_t kMs = 1'000'000;
constexpr int kAnswerTimeoutMs = 5'000;

double ms(int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// One program serving the protocol on a port: Quillon in a terminal whose output a thread
// throws away, or rigctld.
class Server {
 public:
  ~Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (drain_.joinable()) drain_.join();
    if (term_ >= 0) ::close(term_);
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static std::unique_ptr<Server> quillon(const std::string& path, const std::string& device) {
    auto s = std::make_unique<Server>();
    s->port_ = freePort();
    char dir[] = "/tmp/quillon-rigbench.XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp");
    s->dir_ = dir;
    std::vector<std::string> env = {
        std::string("PATH=") + (::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin"),
        "HOME=" + s->dir_,
        "TERM=xterm-256color",
        "LANG=C.UTF-8",
        "QUILLON_COM1=" + device,
        "QUILLON_RIGCTLD=" + std::to_string(s->port_),
        "QUILLON_PRINTER=cat >/dev/null"};
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t pid = ::forkpty(&s->term_, nullptr, nullptr, &size);
    if (pid == 0) {
      std::vector<char*> envp;
      for (std::string& v : env) envp.push_back(v.data());
      envp.push_back(nullptr);
      std::string p = path;
      char* argv[] = {p.data(), nullptr};
      // No CONFIG.QLN: the IC-735 and no clock prompts.
      if (::chdir(s->dir_.c_str()) != 0) ::_exit(126);
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    s->pid_ = pid;
    const int term = s->term_;
    s->drain_ = std::thread([term] {
      char buf[4096];
      while (::read(term, buf, sizeof buf) > 0) {
      }
    });
    return s;
  }
  static std::unique_ptr<Server> rigctld(const std::string& device) {
    auto s = std::make_unique<Server>();
    s->port_ = freePort();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string model = std::to_string(kIc735Model), port = std::to_string(s->port_);
      ::execlp("rigctld", "rigctld", "-m", model.c_str(), "-r", device.c_str(), "-s", "1200", "-t",
               port.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    s->pid_ = pid;
    return s;
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int term_ = -1;
  int port_ = 0;
  std::string dir_;
  std::thread drain_;
};

class Client {
 public:
  // Connects, retrying while the server starts.
  explicit Client(int port) {
    const int64_t until = nowNs() + 10'000 * kMs;
    for (;;) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
      ::close(fd_);
      if (nowNs() > until) throw std::runtime_error("no server on port " + std::to_string(port));
      ::usleep(50'000);
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Client() { ::close(fd_); }
  // Sends the request and reads its answer of `lines` lines (up to "done" for dump_state);
  // empty when none came in time.
  std::string ask(const std::string& request, int lines, int64_t* sentNs = nullptr) {
    if (sentNs) *sentNs = nowNs();
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return {};
    std::string got;
    const int64_t until = nowNs() + kAnswerTimeoutMs * kMs;
    auto complete = [&] {
      if (lines < 0) return got.size() >= 5 && got.compare(got.size() - 5, 5, "done\n") == 0;
      int n = 0;
      for (char c : got) n += c == '\n';
      // An error is one line whatever was asked.
      return n >= lines || (n >= 1 && got.rfind("RPRT -", 0) == 0);
    };
    while (!complete()) {
      pollfd p{fd_, POLLIN, 0};
      const int left = static_cast<int>((until - nowNs()) / kMs);
      if (left <= 0 || ::poll(&p, 1, left) <= 0) return {};
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return {};
      got.append(buf, static_cast<size_t>(n));
    }
    answeredNs_ = nowNs();
    return got;
  }
  int64_t answeredNs() const { return answeredNs_; }

 private:
  int fd_ = -1;
  int64_t answeredNs_ = 0;
};

struct SetFigures {
  std::vector<double> toFirstByteMs, toReportMs;
};

// Alternating F requests; the first byte is that of the first Frequency Set after the request.
SetFigures setLatencies(Client& c, const BusTap& tap, int samples) {
  SetFigures out;
  for (int i = 0; i < samples; ++i) {
    const std::string hz = i % 2 ? "14074000" : "14076000";
    int64_t t0 = 0;
    const std::string answer = c.ask("F " + hz + "\n", 1, &t0);
    if (answer != "RPRT 0\n") continue;
    out.toReportMs.push_back(ms(c.answeredNs() - t0));
    for (const TappedFrame& f : tap.frames()) {
      if (f.startNs >= t0 && f.bytes.size() > 4 && f.bytes[4] == 0x05) {
        out.toFirstByteMs.push_back(ms(f.startNs - t0));
        break;
      }
    }
    ::usleep(100'000);  // the radio's acknowledgement is past
  }
  return out;
}

std::vector<double> readLatencies(Client& c, const std::string& request, int lines, int samples) {
  std::vector<double> out;
  for (int i = 0; i < samples; ++i) {
    int64_t t0 = 0;
    if (c.ask(request, lines, &t0).empty()) continue;
    out.push_back(ms(c.answeredNs() - t0));
  }
  return out;
}

// Four clients each asking f, m, v, s and t once a second, as WSJT-X polls.
void pollOnce(std::vector<std::unique_ptr<Client>>& clients) {
  for (auto& c : clients) {
    c->ask("f\n", 1);
    c->ask("m\n", 2);
    c->ask("v\n", 1);
    c->ask("s\n", 2);
    c->ask("t\n", 1);
  }
}

// Time on a CPU of all the process's threads (rigctld serves each client in a thread of its
// own), from schedstat; 0 when the kernel hides it.
int64_t allThreadsCpuNs(pid_t pid) {
  int64_t sum = 0;
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    int64_t ns = 0;
    if (in >> ns) sum += ns;
  }
  return sum;
}

std::optional<double> pollingCpu(int port, pid_t pid, double seconds) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(std::make_unique<Client>(port));
  pollOnce(clients);  // whatever the first reads fetch from the radio is behind us
  const int64_t cpuFrom = allThreadsCpuNs(pid);
  const int64_t t0 = nowNs();
  for (int64_t next = t0; nowNs() - t0 < static_cast<int64_t>(seconds * 1e9);) {
    pollOnce(clients);
    next += 1'000 * kMs;
    const int64_t wait = next - nowNs();
    if (wait > 0) ::usleep(static_cast<useconds_t>(wait / 1000));
  }
  const int64_t cpuTo = allThreadsCpuNs(pid);
  if (cpuTo <= 0) return std::nullopt;
  return 100.0 * static_cast<double>(cpuTo - cpuFrom) / static_cast<double>(nowNs() - t0);
}

struct ProgramFigures {
  SetFigures set;
  std::vector<double> getFreqMs, getModeMs;
  std::optional<double> cpu;
};

// One program under measurement on a simulated radio of its own, with a client that has opened
// as Hamlib's network client does (the first reads may go to the radio).
struct Side {
  Side(const Options& o, bool quillon)
      : sim(o.simradio, {"--address", "04"}),
        tap(sim.device()),
        server(quillon ? Server::quillon(o.quillon, tap.device()) : Server::rigctld(tap.device())),
        client(server->port()) {
    client.ask("\\chk_vfo\n", 1);
    client.ask("\\dump_state\n", -1);
    client.ask("f\n", 1);
    client.ask("m\n", 2);
  }
  SimRadioProcess sim;
  BusTap tap;
  std::unique_ptr<Server> server;
  Client client;
  ProgramFigures figures;
};

// Reads of both programs in alternating blocks, so that a busy moment of the shared machine
// falls on both alike.
void interleavedReads(Side& a, Side& b, int samples) {
  constexpr int kBlock = 50;
  for (int done = 0; done < samples; done += kBlock) {
    const int n = std::min(kBlock, samples - done);
    for (Side* side : {&a, &b}) {
      auto f = readLatencies(side->client, "f\n", 1, n);
      auto m = readLatencies(side->client, "m\n", 2, n);
      side->figures.getFreqMs.insert(side->figures.getFreqMs.end(), f.begin(), f.end());
      side->figures.getModeMs.insert(side->figures.getModeMs.end(), m.begin(), m.end());
    }
  }
}

void addLatencyRow(std::vector<Row>& rows, const std::string& figure, const std::string& target,
                   const std::vector<double>& ours, const std::vector<double>& theirs,
                   std::optional<bool> met) {
  Row r(figure, target);
  r.median = orDash(median(ours), 2, " ms");
  r.p99 = orDash(percentile(ours, 99), 2, " ms");
  r.n = std::to_string(ours.size());
  r.reference = orDash(median(theirs), 2, " ms");
  r.ratio = ratio(median(theirs), median(ours));
  if (met) r.result = *met ? "met" : "MISSED";
  rows.push_back(r);
}

// The WSJT-X-like session: four clients open with chk_vfo and dump_state, poll f, m, v, s, t
// once a second, and one of them changes band (F and M) every 15 seconds.
void sessionFigures(Server& server, double seconds, std::vector<Row>& rows) {
  constexpr const char* kBands[] = {"7074000", "14074000", "21074000", "10136000"};
  std::vector<std::unique_ptr<Client>> clients;
  int wrong = 0, lost = 0, answers = 0;
  auto check = [&](const std::string& got, const std::string& want) {
    ++answers;
    if (got.empty()) {
      ++lost;
    } else if (got != want) {
      if (wrong++ < 5) note("session: got " + got + " for " + want);
    }
  };
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<Client>(server.port()));
    // VFO mode, as the server says it is: its clients then name the VFO of each request.
    check(clients.back()->ask("\\chk_vfo\n", 1), "1\n");
    const std::string state = clients.back()->ask("\\dump_state\n", -1);
    check(state.substr(0, 7), "1\n3019\n");
  }
  std::string band = kBands[0];
  check(clients[0]->ask("F " + band + "\n", 1), "RPRT 0\n");
  check(clients[0]->ask("M USB 0\n", 1), "RPRT 0\n");
  const auto from = readProcess(server.pid());
  const int64_t t0 = nowNs();
  int second = 0;
  for (int64_t next = t0; nowNs() - t0 < static_cast<int64_t>(seconds * 1e9); ++second) {
    if (second > 0 && second % 15 == 0) {
      band = kBands[(second / 15) % 4];
      Client& setter = *clients[static_cast<size_t>(second / 15) % clients.size()];
      check(setter.ask("F " + band + "\n", 1), "RPRT 0\n");
      check(setter.ask("M USB 0\n", 1), "RPRT 0\n");
    }
    for (auto& c : clients) {
      check(c->ask("f\n", 1), band + "\n");
      check(c->ask("m\n", 2), "USB\n2400\n");
      check(c->ask("v\n", 1), "VFOA\n");
      check(c->ask("s\n", 2), "0\nVFOA\n");
      check(c->ask("t\n", 1), "0\n");
    }
    next += 1'000 * kMs;
    const int64_t wait = next - nowNs();
    if (wait > 0) ::usleep(static_cast<useconds_t>(wait / 1000));
  }
  const auto to = readProcess(server.pid());
  Row r("sharing session: 4 clients, " + fixed(seconds / 60, 1) + " min", "all answers right");
  r.n = std::to_string(answers);
  r.result = wrong == 0 && lost == 0 ? "met" : "MISSED";
  r.reference = std::to_string(wrong) + " wrong, " + std::to_string(lost) + " lost";
  rows.push_back(r);
  if (from && to) {
    Row m("sharing session: resident memory start -> end", "flat");
    m.median = std::to_string(from->vmRssKiB) + " -> " + std::to_string(to->vmRssKiB) + " KiB";
    m.p99 = "peak " + std::to_string(to->vmHwmKiB) + " KiB";
    m.result = to->vmRssKiB <= from->vmRssKiB + 64 ? "met" : "MISSED";
    rows.push_back(m);
    Row c("sharing session: CPU, 4 clients", "< 0.5 %");
    const double cpu = cpuPercent(*from, *to, nowNs() - t0);
    c.median = fixed(cpu, 3) + " %";
    c.result = cpu < 0.5 ? "met" : "MISSED";
    rows.push_back(c);
  }
}

}  // namespace

void sharingFigures(const Options& o, std::vector<Row>& rows) {
  if (o.simradio.empty()) {
    note("sharing: no --simradio given; skipped");
    return;
  }
  note("sharing: Quillon and Debian's rigctld -m 3019, each on simradio (IC-735, 1200 baud)");
  Side q(o, true), r(o, false);
  for (Side* side : {&q, &r}) {
    side->figures.set = setLatencies(side->client, side->tap, o.sharingSetSamples);
  }
  interleavedReads(q, r, o.sharingReadSamples);
  for (Side* side : {&q, &r}) {
    side->figures.cpu = pollingCpu(side->server->port(), side->server->pid(), o.sharingCpuSeconds);
  }
  const ProgramFigures& ours = q.figures;
  const ProgramFigures& theirs = r.figures;
  const auto p99 = [](const std::vector<double>& v) { return percentile(v, 99); };
  addLatencyRow(rows, "sharing: F request to first byte on the bus", "< 1 ms",
                ours.set.toFirstByteMs, theirs.set.toFirstByteMs,
                p99(ours.set.toFirstByteMs)
                    ? std::optional<bool>(*median(ours.set.toFirstByteMs) < 1)
                    : std::nullopt);
  addLatencyRow(
      rows, "sharing: F request to its RPRT", "<= rigctld", ours.set.toReportMs,
      theirs.set.toReportMs,
      median(ours.set.toReportMs) && median(theirs.set.toReportMs)
          ? std::optional<bool>(*median(ours.set.toReportMs) <= *median(theirs.set.toReportMs))
          : std::nullopt);
  addLatencyRow(rows, "sharing: f request to its answer", "p99 < 1 ms", ours.getFreqMs,
                theirs.getFreqMs,
                p99(ours.getFreqMs) ? std::optional<bool>(*p99(ours.getFreqMs) < 1) : std::nullopt);
  addLatencyRow(rows, "sharing: m request to its answer", "p99 < 1 ms", ours.getModeMs,
                theirs.getModeMs,
                p99(ours.getModeMs) ? std::optional<bool>(*p99(ours.getModeMs) < 1) : std::nullopt);
  Row cpu("sharing: CPU, 4 clients polling 1/s", "< 0.5 %");
  cpu.median = orDash(ours.cpu, 3, " %");
  cpu.reference = orDash(theirs.cpu, 3, " %");
  cpu.ratio = ratio(theirs.cpu, ours.cpu);
  if (ours.cpu) cpu.result = *ours.cpu < 0.5 ? "met" : "MISSED";
  rows.push_back(cpu);

  note("sharing: a WSJT-X-like session with 4 clients");
  SimRadioProcess sim(o.simradio, {"--address", "04"});
  BusTap tap(sim.device());
  auto session = Server::quillon(o.quillon, tap.device());
  sessionFigures(*session, o.sharingSessionSeconds, rows);
}

}  // namespace bench
