#pragma once
// Debian's rigctl driving a radio on a serial device (the simulated radio's pseudo-terminal), as
// an independent controller would.

#include <string>
#include <vector>

namespace e2e {

struct RigctlRun {
  std::string output;  // standard output and standard error together
  int status = -1;     // as pclose() gives it
};

// rigctl -m hamlibModel -r device -s baud with these commands (space-separated, as typed).
RigctlRun runRigctlOnDevice(const std::string& device, const std::string& hamlibModel, int baud,
                            const std::string& commands);

std::vector<std::string> lines(const std::string& text);

}  // namespace e2e
