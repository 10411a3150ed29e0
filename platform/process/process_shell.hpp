#pragma once
// The command interpreter: $SHELL, or /bin/sh when SHELL is unset or empty, run in the terminal
// as the caller left it (the caller hands the terminal over and takes it back).

#include <functional>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace quillon {

class ProcessShell : public Shell {
 public:
  // 53 when no interpreter can be found or started, 75 when no process can be made.
  void run(Location loc) override;
};

// The interpreter to run for a SHELL value (nullptr when unset); none when the one it names, or
// /bin/sh for an unset or empty SHELL, is not an executable file.
std::optional<std::string> chooseShell(const char* shellEnv,
                                       const std::function<bool(const std::string&)>& executable);

// A regular file we may execute.
bool isExecutableFile(const std::string& path);

}  // namespace quillon
