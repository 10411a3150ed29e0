#pragma once
// Files that keep the operator's work when its own file cannot take it: named by the moment,
// beside the file they stand for, else in $HOME, else in $TMPDIR or /tmp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"

namespace quillon {

// prefix and the UTC moment, "CONFIG.QLN.unsaved-20240101-000000": a second one never
// replaces the first.
std::string keptFileName(std::string_view prefix, int64_t utcSeconds);

// Where kept files go when the current directory cannot take them: $HOME, then $TMPDIR or
// /tmp (full paths only).
std::vector<std::string> keepingDirectories();

std::string inDirectory(const std::string& dir, const std::string& name);

// Writes text to a new file named name in the current directory, else in the first of the
// other directories that takes it. The path it went to ("" for none); the number of the
// first failure through firstError.
std::string keepText(Context& ctx, const std::string& name, const std::string& text,
                     const std::vector<std::string>& otherDirectories, Location loc,
                     int& firstError);

}  // namespace quillon
