#pragma once
// Keeping unsaved settings when the run ends without the operator's say on them, and telling of
// settings kept so by an earlier run.

#include <string>
#include <vector>

#include "core/context.hpp"

namespace quillon {

// What rescued files are called: CONFIG.QLN.unsaved- and the moment of the rescue.
inline constexpr const char* kKeptSettingsPrefix = "CONFIG.QLN.unsaved-";

// When the book or the settings changed since the last save and the operator neither saved
// them nor chose not to (a signal, the terminal gone, a fatal report, a failed save), writes
// them to a new file beside CONFIG.QLN (never over it: the operator decides which one to keep),
// else in the first of the other directories that takes it, and leaves an exit notice saying
// where they went, or that they could not be kept.
void keepUnsavedSettings(Context& ctx, const std::vector<std::string>& otherDirectories);

// Where rescued settings go when the current directory cannot take them: $HOME, then $TMPDIR
// or /tmp.
std::vector<std::string> unsavedSettingsDirectories();

// At start-up, under "Working . . .": a rescued file newer than CONFIG.QLN is named on the
// screen for two seconds and again on standard error at the end. It is never loaded.
void tellOfKeptSettings(Context& ctx);
// The same for contacts kept when STATION.LOG could not take them: each is told of, on the
// screen and after the run, at one start.
void tellOfKeptContacts(Context& ctx);

}  // namespace quillon
