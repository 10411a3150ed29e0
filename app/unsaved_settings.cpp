#include "app/unsaved_settings.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "core/format.hpp"
#include "platform/errors.hpp"
#include "records/config_file.hpp"

namespace quillon {

namespace {

constexpr int kNoticeRow = 14;
constexpr int kNoticeCol = 12;
constexpr double kNoticeSeconds = 2;

// Named by the moment of the rescue, so a second rescue never replaces the first.
std::string keptSettingsFileName(int64_t utcSeconds) {
  const time_t t = static_cast<time_t>(utcSeconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return std::string(kKeptSettingsPrefix) + stamp;
}

// A directory from the environment: only a full path counts.
void addDirectory(std::vector<std::string>& to, const char* value) {
  if (value == nullptr || value[0] != '/') return;
  std::string dir(value);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  to.push_back(dir);
}

std::string inDirectory(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

}  // namespace

std::vector<std::string> unsavedSettingsDirectories() {
  std::vector<std::string> dirs;
  addDirectory(dirs, std::getenv("HOME"));
  const char* tmp = std::getenv("TMPDIR");
  addDirectory(dirs, tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
  return dirs;
}

void keepUnsavedSettings(Context& ctx, const std::vector<std::string>& otherDirectories) {
  if (!ctx.session.configChanged || ctx.session.configSettled) return;
  // A missing file, a time-out or a version line alone offer the save, but where the save would
  // write what was loaded there is nothing of the operator's to keep.
  if (!configurationDiffersFromLoaded(ctx)) return;
  const std::string name = keptSettingsFileName(ctx.platform.wall.utcSeconds());
  int firstError = 0;
  try {
    saveConfigurationAs(ctx, name);
    ctx.exitNotices.push_back("the unsaved memories and settings are in " + name +
                              "; rename it to " + kConfigFileName + " to use them");
    return;
  } catch (const Failure& f) {
    firstError = f.number;
  }
  for (const std::string& dir : otherDirectories) {
    try {
      saveConfigurationAs(ctx, name, dir);
    } catch (const Failure&) {
      continue;
    }
    ctx.exitNotices.push_back("the unsaved memories and settings are in " + inDirectory(dir, name) +
                              " (the current directory could not take them); copy it here as " +
                              kConfigFileName + " to use them");
    return;
  }
  ctx.exitNotices.push_back("the unsaved memories and settings could not be kept (error " +
                            std::to_string(firstError) + " writing " + name + ")");
}

void tellOfKeptSettings(Context& ctx) {
  const std::vector<std::string> rescued =
      ctx.platform.files.newerThan(kKeptSettingsPrefix, kConfigFileName);
  if (rescued.empty()) return;
  const std::string& newest = rescued.front();
  // Told of on the screen at one start only; the line after the run names it every time.
  if (!ctx.platform.files.isReadOnly(newest)) {
    ScreenBuffer& s = ctx.screen;
    const int width = ScreenBuffer::kCols - kNoticeCol;
    s.printAt(kNoticeRow, kNoticeCol,
              textField("Settings an earlier run could not save are in", width));
    s.printAt(kNoticeRow + 1, kNoticeCol, textField(newest, width));
    ctx.waits.pauseSeconds(kNoticeSeconds);
    // Gone with the two seconds; the line after the run says it again.
    s.printAt(kNoticeRow, kNoticeCol, std::string(width, ' '));
    s.printAt(kNoticeRow + 1, kNoticeCol, std::string(width, ' '));
    for (const std::string& name : rescued) ctx.platform.files.makeReadOnly(name);
  }
  const std::string since = ctx.platform.files.exists(kConfigFileName)
                                ? std::string(" (newer than ") + kConfigFileName + ")"
                                : std::string(" (there is no ") + kConfigFileName + ")";
  ctx.exitNotices.push_back("settings an earlier run could not save are in " + newest + since +
                            "; rename it to " + kConfigFileName + " to use them, or remove it");
}

}  // namespace quillon
