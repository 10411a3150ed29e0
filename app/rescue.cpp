/*
 * Saves changed settings to a new file stamped with the UTC time and queues one line telling the
 * operator how it went; a Failure from the save becomes such a line too instead of reaching the
 * caller.
 */
#include "app/rescue.hpp"

#include <time.h>

#include <cstdio>

#include "platform/errors.hpp"
#include "records/config_file.hpp"

namespace quillon {

namespace {

// Named by the moment of the rescue, so a second rescue never replaces the first.
std::string rescueFileName(int64_t utcSeconds) {
  const time_t t = static_cast<time_t>(utcSeconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char stamp[32];
  // tm_year counts from 1900 and tm_mon from 0, so 0 seconds gives 70 + 1900 and 0 + 1: a name
  // ending in 19700101-000000.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return std::string(kConfigFileName) + ".unsaved-" + stamp;
}

}  // namespace

void rescueUnsavedSettings(Context& ctx) {
  if (!ctx.flags.configChanged) return;
  const std::string name = rescueFileName(ctx.platform.wall.utcSeconds());
  try {
    saveConfigurationAs(ctx, name);
  } catch (const Failure& f) {
    ctx.farewell.push_back("the unsaved memories and settings could not be kept (error " +
                           std::to_string(f.number) + " writing " + name + ")");
    return;
  }
  ctx.farewell.push_back("the unsaved memories and settings are in " + name + "; rename it to " +
                         kConfigFileName + " to use them");
}

}  // namespace quillon
