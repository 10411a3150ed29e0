#include "app/unsaved_settings.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "core/format.hpp"
#include "platform/errors.hpp"
#include "records/config_file.hpp"
#include "records/kept_files.hpp"
#include "records/station_log.hpp"

namespace quillon {

namespace {

constexpr int kNoticeRow = 14;
constexpr int kContactNoticeRow = 17;
constexpr int kNoticeCol = 12;
constexpr double kNoticeSeconds = 2;

// Under "Working . . .": a heading and a file name, standing for two seconds.
void showNotice(Context& ctx, int row, const std::string& heading, const std::string& name) {
  ScreenBuffer& s = ctx.screen;
  const int width = ScreenBuffer::kCols - kNoticeCol;
  s.printAt(row, kNoticeCol, textField(heading, width));
  s.printAt(row + 1, kNoticeCol, textField(name, width));
  ctx.waits.pauseSeconds(kNoticeSeconds);
  // Gone with the two seconds; the line after the run says it again.
  s.printAt(row, kNoticeCol, std::string(width, ' '));
  s.printAt(row + 1, kNoticeCol, std::string(width, ' '));
}

}  // namespace

std::vector<std::string> unsavedSettingsDirectories() {
  return keepingDirectories();
}

void keepUnsavedSettings(Context& ctx, const std::vector<std::string>& otherDirectories) {
  if (!ctx.session.configChanged || ctx.session.configSettled) return;
  // A missing file, a time-out or a version line alone offer the save, but where the save would
  // write what was loaded there is nothing of the operator's to keep.
  if (!configurationDiffersFromLoaded(ctx)) return;
  const std::string name = keptFileName(kKeptSettingsPrefix, ctx.platform.wall.utcSeconds());
  int firstError = 0;
  const std::string path = keepText(ctx, name, configurationText(ctx), otherDirectories,
                                    Location::kConfigWrite, firstError);
  if (path == name) {
    ctx.exitNotices.push_back("the unsaved memories and settings are in " + name +
                              "; rename it to " + kConfigFileName + " to use them");
  } else if (!path.empty()) {
    ctx.exitNotices.push_back("the unsaved memories and settings are in " + path +
                              " (the current directory could not take them); copy it here as " +
                              kConfigFileName + " to use them");
  } else {
    ctx.exitNotices.push_back("the unsaved memories and settings could not be kept (error " +
                              std::to_string(firstError) + " writing " + name + ")");
  }
}

void tellOfKeptSettings(Context& ctx) {
  const std::vector<std::string> rescued =
      ctx.platform.files.newerThan(kKeptSettingsPrefix, kConfigFileName);
  if (rescued.empty()) return;
  const std::string& newest = rescued.front();
  // Told of on the screen at one start only; the line after the run names it every time.
  if (!ctx.platform.files.isReadOnly(newest)) {
    showNotice(ctx, kNoticeRow, "Settings an earlier run could not save are in", newest);
    for (const std::string& name : rescued) ctx.platform.files.makeReadOnly(name);
  }
  const std::string since = ctx.platform.files.exists(kConfigFileName)
                                ? std::string(" (newer than ") + kConfigFileName + ")"
                                : std::string(" (there is no ") + kConfigFileName + ")";
  ctx.exitNotices.push_back("settings an earlier run could not save are in " + newest + since +
                            "; rename it to " + kConfigFileName + " to use them, or remove it");
}

void tellOfKeptContacts(Context& ctx) {
  std::vector<std::string> kept;
  for (const std::string& name : ctx.platform.files.newerThan(kKeptContactPrefix, "")) {
    if (!ctx.platform.files.isReadOnly(name)) kept.push_back(name);
  }
  if (kept.empty()) return;
  showNotice(ctx, kContactNoticeRow, "A contact an earlier run could not log is in", kept.front());
  for (const std::string& name : kept) {
    ctx.platform.files.makeReadOnly(name);
    ctx.exitNotices.push_back("a contact an earlier run could not log is in " + name +
                              "; add its " + "line to " + kStationLogName + ", then remove it");
  }
}

}  // namespace quillon
