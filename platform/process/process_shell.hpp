#pragma once
// The command interpreter: $SHELL when it names an executable file, else /bin/sh, run in the
// terminal as the caller left it (the caller hands the terminal over and takes it back).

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

// The interpreter to run for a SHELL value (nullptr when unset); none when neither it nor
// /bin/sh is executable.
std::optional<std::string> chooseShell(const char* shellEnv,
                                       const std::function<bool(const std::string&)>& executable);

// A regular file we may execute.
bool isExecutableFile(const std::string& path);

}  // namespace quillon
