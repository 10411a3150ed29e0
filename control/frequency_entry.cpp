#include "control/frequency_entry.hpp"

#include <string>

#include "control/tuning.hpp"
#include "core/format.hpp"
#include "core/prompt_row.hpp"
#include "radiolink/band_edges.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/send_command.hpp"

namespace quillon {

namespace {
constexpr int kPromptRow = 23;

// A whole-line answer after "prompt? ", read as a number: as long as any whole-line answer, its
// echo running on over row 24 when it is longer than row 23 holds.
double askNumber(Context& ctx, int col, const char* prompt) {
  ctx.screen.locate(kPromptRow, col);
  ctx.screen.print(prompt);
  ctx.screen.print("? ");
  return readNumber(ctx.waits.readAnswer());
}
}  // namespace

void setFrequency(Context& ctx) {
  // No frequency report may replace the current frequency while the operator types; whichever
  // command ends this switches reception on again.
  holdReception(ctx.events());
  blankPromptRow(ctx.screen, kPromptRow);
  double entered;
  if (ctx.radio.entryInKhz) {
    entered = askNumber(ctx, 25, "Input Frequency (kHZ): ") / 1000;
  } else {
    entered = askNumber(ctx, 28, "Input Frequency (mHZ): ");
  }
  blankPromptRow(ctx.screen, kPromptRow);
  // Outside the band edges, and while they are the model's coverage outside all its ranges.
  if (!fitEdgesTo(ctx.radio, entered)) {
    ctx.waits.beep();
    readBandEdges(ctx);
    return;
  }
  ctx.radio.frequency = entered;
  sendFrequency(ctx);
}

void writeOffset(Context& ctx) {
  blankPromptRow(ctx.screen, kPromptRow);
  const double typed = askNumber(ctx, 28, "Input Offset Frequency (mHZ): ");
  blankPromptRow(ctx.screen, kPromptRow);
  ctx.radio.offset = typed + kFrequencyNudgeMhz;
  const auto data = civ::offsetData(ctx.radio.offset);
  sendCommand(ctx, civ::kCmdWriteOffset, data);
}

}  // namespace quillon
