#include "control/memory_ops.hpp"

#include <cstdint>
#include <string>

#include "control/line_editor.hpp"
#include "control/tuning.hpp"
#include "core/format.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/reply_display.hpp"
#include "radiolink/send_command.hpp"

namespace quillon {

namespace {
constexpr uint8_t kVfoA = 0x00;
constexpr uint8_t kVfoB = 0x01;
constexpr int kChannelsInRadio = 12;

char modeLetterOf(const std::string& modeName) {
  return modeName.empty() ? '\0' : modeName[0];
}
}  // namespace

void memoryMode(Context& ctx) {
  showVfoNoValue(ctx.screen);
  ctx.radio.memoryMode = true;
  sendCommand(ctx, civ::kCmdSelectMemory);
  readFrequency(ctx);
  readMode(ctx);
}

void memoryChannelPrompt(Context& ctx) {
  ctx.screen.locate(23, 29);
  ctx.screen.print("Input Memory Number: ");
  // The answer's echo stays within the 31 columns cleared below.
  const std::string answer = lineEditor(ctx, 23, 50, 10);
  // The channel number is 16 bits wide: a huge answer is held at the nearest end of that range
  // (and then wraps as any number outside the radio's channels does) instead of overflowing.
  ctx.radio.memoryChannel = static_cast<int16_t>(clampWhole(readNumber(answer), -32768, 32767));
  selectMemoryChannel(ctx);
  ctx.screen.locate(23, 29);
  ctx.screen.print(std::string(31, ' '));
  readFrequency(ctx);
  readMode(ctx);
}

void memoryWrite(Context& ctx) {
  sendCommand(ctx, civ::kCmdMemoryWrite);
}

void memoryToVfo(Context& ctx) {
  sendCommand(ctx, civ::kCmdMemoryToVfo);
  readFrequency(ctx);
  readMode(ctx);
}

void memoryClear(Context& ctx) {
  sendCommand(ctx, civ::kCmdMemoryClear);
}

void setTrMemories(Context& ctx) {
  sendCommand(ctx, civ::kCmdSelectMemory);
  for (int n = 1; n <= kChannelsInRadio; ++n) {
    const MemoryEntry& entry = ctx.book.entries[n];
    if (!(entry.frequency > 0)) continue;
    ctx.radio.memoryChannel = static_cast<int16_t>(n);
    selectMemoryChannel(ctx);
    tuneTo(ctx, entry.frequency);
    sendModeLetter(ctx, modeLetterOf(entry.mode));
    sendCommand(ctx, civ::kCmdMemoryWrite);
  }
  vfoMode(ctx);
}

void copyVfoAToB(Context& ctx) {
  sendCommand(ctx, civ::kCmdSelectVfo, {kVfoA});
  // The replies to these reads are taken during the pacing waits and land in the radio state.
  readFrequency(ctx);
  readModeName(ctx);
  const double saved = ctx.radio.frequency;
  const char letter = modeLetterOf(ctx.radio.modeText);
  sendCommand(ctx, civ::kCmdSelectVfo, {kVfoB});
  // Forget what VFO B reports now, so that it cannot replace the saved frequency before it has
  // been sent; the next command switches reception on again. What it reported already may have
  // moved the edges to another of the radio's ranges.
  stopReception(ctx.events());
  tuneTo(ctx, saved);
  sendModeLetter(ctx, letter);
  selectVfo(ctx, kVfoA);
}

void readOffset(Context& ctx) {
  sendCommand(ctx, civ::kCmdReadOffset);
}

}  // namespace quillon
