#pragma once
// Text that comes from outside the program (process and user names, device and file names,
// file contents, bytes from the radio) on its way to the terminal or standard error: a control
// byte there is a command to the terminal, and a broken UTF-8 sequence can swallow what follows.

#include <string>
#include <string_view>

namespace quillon {

// The text with every control character (C0, DEL and the C1 code points) and every byte that
// is not part of well-formed UTF-8 replaced by '?', as ls shows such names.
std::string visibleText(std::string_view text);

}  // namespace quillon
