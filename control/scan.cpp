#include "control/scan.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "control/tuning.hpp"
#include "platform/pure/keys.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/send_command.hpp"

namespace quillon {

namespace {
constexpr int kLastEntry = 99;

bool isEsc(const std::optional<Key>& key) {
  return key && key->isChar() && key->ch == kEsc;
}

// Tunes to the entry at one position; false when the position names no stored entry.
bool visit(Context& ctx, int entryNumber) {
  if (entryNumber < 1 || entryNumber > kLastEntry) return false;
  const MemoryEntry& entry = ctx.book.entries[entryNumber];
  if (!(entry.frequency > 0)) return false;
  tuneTo(ctx, entry.frequency);
  sendModeLetter(ctx, entry.mode.empty() ? '\0' : entry.mode[0]);
  ctx.waits.waitSeconds(std::max<int>(0, ctx.scan.delaySeconds));
  return true;
}
}  // namespace

// Marks the scan as running for as long as it runs, however it ends.
class ScanRunning {
 public:
  explicit ScanRunning(SessionState& session) : session_(session) {
    session_.scanRunning = true;
    session_.scanStopRequested = false;
  }
  ~ScanRunning() { session_.scanRunning = session_.scanStopRequested = false; }
  ScanRunning(const ScanRunning&) = delete;
  ScanRunning& operator=(const ScanRunning&) = delete;

 private:
  SessionState& session_;
};

void scanProgramMemory(Context& ctx) {
  ctx.screen.locate(23, 1);
  ctx.screen.print("Press ESC to end Scan, any key to pause/start scan");
  const ScanRunning running(ctx.session);
  // A program sharing the radio that tunes it ends the scan, as Esc would, at the next position.
  const auto stopAsked = [&ctx] { return ctx.session.scanStopRequested; };
  for (bool scanning = ctx.scan.count >= 1; scanning && !stopAsked();) {
    // The list comes from the configuration file; never read past its 99 usable positions.
    const int count = std::clamp<int>(ctx.scan.count, 0, ScanList::kSlots - 1);
    std::optional<Key> key;  // the key of the position being visited
    bool sentAny = false;
    for (int i = 1; i <= count; ++i) {
      key = ctx.waits.pollKey();
      if (isEsc(key) || stopAsked()) {
        scanning = false;
        break;
      }
      // Any other key pauses; the key that resumes is this position's key, Esc included.
      if (key) key = ctx.waits.waitKey();
      if (stopAsked()) {
        scanning = false;
        break;
      }
      if (visit(ctx, ctx.scan.positions[i])) sentAny = true;
    }
    // An Esc that resumed the last position of a pass ends the scan after that position.
    if (isEsc(key)) scanning = false;
    // A pass that sent nothing has no pacing wait in it; wait for the next tick so that a list
    // of empty entries idles until Esc instead of spinning.
    if (scanning && !sentAny) ctx.waits.waitTicks(1);
  }
  ctx.screen.locate(23, 1);
  ctx.screen.print(std::string(50, ' '));
}

void toggleHardwareScan(Context& ctx) {
  ctx.session.hardwareScanOn = !ctx.session.hardwareScanOn;
  const uint8_t startStop = ctx.session.hardwareScanOn ? 0x01 : 0x00;
  sendCommand(ctx, civ::kCmdScan, {startStop});
}

}  // namespace quillon
