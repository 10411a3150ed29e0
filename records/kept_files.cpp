/*
 * Makes up a UTC-stamped name and stores a text under such a name in the first place that takes
 * it. keepText gets the name and the fallback directories as arguments and calls neither
 * keptFileName nor keepingDirectories, so its caller decides both. Nothing is remembered between
 * calls.
 */
#include "records/kept_files.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/errors.hpp"

namespace quillon {

namespace {

// A directory from the environment: only a full path counts.
void addDirectory(std::vector<std::string>& to, const char* value) {
  if (value == nullptr || value[0] != '/') return;
  // "/home/op//" is kept as "/home/op", while "/" alone stays whole, the one case inDirectory has
  // to treat apart.
  std::string dir(value);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  to.push_back(dir);
}

}  // namespace

std::string keptFileName(std::string_view prefix, int64_t utcSeconds) {
  const time_t t = static_cast<time_t>(utcSeconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return std::string(prefix) + stamp;
}

std::vector<std::string> keepingDirectories() {
  std::vector<std::string> dirs;
  addDirectory(dirs, std::getenv("HOME"));
  const char* tmp = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR is replaced by /tmp instead of being dropped, so the list
  // has at least one entry even without HOME.
  addDirectory(dirs, tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
  return dirs;
}

std::string inDirectory(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string keepText(Context& ctx, const std::string& name, const std::string& text,
                     const std::vector<std::string>& otherDirectories, Location loc,
                     int& firstError) {
  firstError = 0;
  // A Failure from the create, the write or the close counts alike: the next directory is tried.
  auto write = [&](const std::string& dir) {
    auto file = dir == "." ? ctx.platform.files.create(name, loc)
                           : ctx.platform.files.createIn(dir, name, loc);
    file->write(text, loc);
    file->close(loc);
  };
  try {
    write(".");
    return name;
  } catch (const Failure& f) {
    // Failures in the other directories are swallowed below, so this number tells why the current
    // directory failed even when a path is returned.
    firstError = f.number;
  }
  for (const std::string& dir : otherDirectories) {
    try {
      write(dir);
    } catch (const Failure&) {
      continue;
    }
    return inDirectory(dir, name);
  }
  return {};
}

}  // namespace quillon
