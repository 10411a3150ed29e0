/*
 * Fills and empties slots 1 to 99 of the book held in memory. Capturing copies the radio's current
 * frequency, mode and address into a slot and adds a typed description; deleting only zeroes the
 * frequency, which is what marks a slot as free. Both raise configChanged once they have altered
 * the book.
 */
#include "control/memory_book.hpp"

#include <algorithm>
#include <string>

#include "control/line_editor.hpp"
#include "control/tuning.hpp"
#include "core/format.hpp"
#include "core/prompt_row.hpp"

namespace quillon {

namespace {
constexpr int kPromptRow = 24;

// The lowest entry whose frequency is exactly 0; 0 when the book is full.
int firstFreeEntry(const MemoryBook& book) {
  // Starts at 1 because 0 is the answer for a full book.
  for (int n = 1; n <= kLastBookEntry; ++n) {
    if (book.entries[n].frequency == 0) return n;
  }
  return 0;
}

}  // namespace

int typedEntryNumber(const std::string& answer) {
  return clampWhole(readNumber(answer), -32768, 32767);
}

std::string storableText(std::string text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  return text;
}

void captureEntry(Context& ctx) {
  int n = firstFreeEntry(ctx.book);
  // A full book is never offered for overwriting: nothing is asked or stored.
  if (n == 0) return;
  ctx.screen.locate(kPromptRow, 7);
  ctx.screen.print("Will store in program memory " + numberField(n, 2) +
                   " (ENTER or enter memory number): ");
  // The prompt's 64 characters from column 7 put the input at column 71; width 9 leaves room for 8
  // characters up to column 79.
  const int typed = typedEntryNumber(lineEditor(ctx, kPromptRow, 71, 9));
  blankPromptRow(ctx.screen, kPromptRow);
  if (typed > kLastBookEntry) {
    // Names no entry of the book.
    ctx.waits.beep();
    return;
  }
  // Anything below 1 keeps the offered slot; 1 to 99 replaces it, even when that slot is occupied.
  if (typed >= 1) n = typed;

  readModeName(ctx);
  MemoryEntry& entry = ctx.book.entries[n];
  // The book keeps single precision, about seven significant digits.
  entry.frequency = static_cast<float>(ctx.radio.frequency);
  entry.mode = ctx.radio.modeText;
  entry.address = ctx.radio.address;

  ctx.screen.locate(kPromptRow, 7);
  ctx.screen.print("Input Freq. Description: ");
  entry.description = storableText(lineEditor(ctx, kPromptRow, 32, 48));
  blankPromptRow(ctx.screen, kPromptRow);

  // The top only rises: capturing slot 12 lifts 8 to 12, capturing slot 5 then leaves 12. Deleting
  // does not lower it, so slots below it can be free.
  if (ctx.book.top < n) ctx.book.top = static_cast<int16_t>(n);
  ctx.session.configChanged = true;
}

void deleteEntry(Context& ctx) {
  ctx.screen.locate(kPromptRow, 7);
  ctx.screen.print("Enter memory number to delete: ");
  const int n = typedEntryNumber(lineEditor(ctx, kPromptRow, 38, 42));
  if (n < 1 || n > kLastBookEntry) {
    ctx.waits.beep();
    return;
  }
  // Mode, address and description stay behind until the next capture overwrites them.
  ctx.book.entries[n].frequency = 0;
  ctx.session.configChanged = true;
}

}  // namespace quillon
