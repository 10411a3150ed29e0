/*
 * Runs rigctl through the shell, gathers all it prints, and splits such text into lines.
 */
#include "e2e/rigctl_device.hpp"

#include <stdio.h>

#include <array>
#include <sstream>

namespace e2e {

RigctlRun runRigctlOnDevice(const std::string& device, const std::string& hamlibModel, int baud,
                            const std::string& commands) {
  // Left unquoted so that the shell splits the commands into arguments; a rigctl still running
  // after 120 seconds is ended, with status 124.
  const std::string command = "timeout 120 rigctl -m " + hamlibModel + " -r " + device + " -s " +
                              std::to_string(baud) + " " + commands + " 2>&1";
  RigctlRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.output.append(buf.data(), n);
  run.status = ::pclose(pipe);
  return run;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A final newline adds no empty entry: "1\n2\n" gives two lines, empty text none.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace e2e
