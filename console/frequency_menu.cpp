#include "console/frequency_menu.hpp"

#include <algorithm>
#include <string>

#include "console/log_menu.hpp"
#include "control/line_editor.hpp"
#include "control/memory_book.hpp"
#include "control/tuning.hpp"
#include "core/format.hpp"
#include "core/prompt_row.hpp"
#include "platform/pure/screen_buffer.hpp"
#include "radiolink/radio_catalog.hpp"

namespace quillon {

namespace {
constexpr int kInputRow = 24;
constexpr int kInputCol = 35;
constexpr int kInputWidth = 16;  // the blanks that wipe an answer after a recall
constexpr int kBlockWidth = 20;
constexpr int kBlocksOnScreen = 4;
constexpr int kFirstListRow = 2;  // the row counter before the first entry of a block
constexpr int kRowsPerBlock = 20;

char modeLetterOf(const MemoryEntry& entry) {
  return entry.mode.empty() ? ' ' : entry.mode[0];
}

std::string radioNameField(Context& ctx) {
  return textField(radioNameFor(ctx.radio.address), 16);
}

// "##)###.###" then the mode letter, a blank, 7 characters of description and a blank.
std::string entryLine(int n, const MemoryEntry& entry) {
  return numberField(n, 2) + ")" + numberField(entry.frequency, 3, 3) + modeLetterOf(entry) + " " +
         textField(entry.description, 7) + " ";
}

// Four blocks of 20 rows hold 80 entries; entries listed after those are not drawn (a fifth block
// would start beyond column 80) but are still selected by their numbers.
void listEntries(Context& ctx, int top) {
  ScreenBuffer& screen = ctx.screen;
  int row = kFirstListRow;
  int block = 0;
  for (int n = 1; n <= top; ++n) {
    if (row >= kFirstListRow + kRowsPerBlock) {
      row = kFirstListRow;
      ++block;
    }
    const MemoryEntry& entry = ctx.book.entries[n];
    if (!(entry.frequency > 0)) continue;
    ++row;
    if (block >= kBlocksOnScreen) continue;
    const int col = block * kBlockWidth + 1;
    // A frequency too wide for its field pushes the line right; it is cut at the screen's edge
    // rather than wrapping onto the next row.
    std::string line = entryLine(n, entry);
    line.resize(std::min<size_t>(line.size(), ScreenBuffer::kCols - col + 1));
    screen.locate(row, col);
    screen.print(line);
  }
}

void drawList(Context& ctx, int top) {
  ScreenBuffer& screen = ctx.screen;
  screen.color(kBrightWhite, kBlue);
  screen.clear();
  screen.locate(1, 1);
  screen.print(radioNameField(ctx));
  screen.color(kWhite, kBlack);
  screen.showSoftKeys(true);
  screen.color(kMagenta, kBlue);
  listEntries(ctx, top);
}

void drawPrompts(Context& ctx) {
  ScreenBuffer& screen = ctx.screen;
  screen.color(kYellow, kBlue);
  screen.locate(23, 1);
  screen.print(" (an invalid entry will return to previous screen)");
  screen.locate(kInputRow, 1);
  screen.print("Enter Menu Selection, or C, D, L: ");
  readFrequency(ctx);
  readMode(ctx);
}

// Tunes the radio to entry n, switching to the entry's radio first when it is another one.
void recall(Context& ctx, int n) {
  const MemoryEntry& entry = ctx.book.entries[n];
  // Current before the switch: a radio that gives no band edges gets the range holding it.
  ctx.radio.frequency = entry.frequency;
  // A bus address is one byte. A hand-edited file may hold a value no radio can have: that entry
  // is tuned on the radio in use, and keeps its value for the save.
  const bool busAddress = entry.address >= 0 && entry.address <= 0xFF;
  if (busAddress && entry.address != ctx.radio.address) {
    switchRadioAddress(ctx, static_cast<uint8_t>(entry.address));
    readBandEdges(ctx);
    ctx.screen.locate(1, 1);
    ctx.screen.print(radioNameField(ctx));
  }
  tuneTo(ctx, entry.frequency);
  ctx.screen.locate(2, 1);
  ctx.screen.print(numberField(n, 2) + "  " + textField(entry.description, 61));
  sendModeLetter(ctx, entry.mode.empty() ? '\0' : entry.mode[0]);
}

// Recalls entries until an answer that is not an entry to tune to; returns that answer.
std::string selectEntries(Context& ctx, int top) {
  ScreenBuffer& screen = ctx.screen;
  for (;;) {
    screen.locate(kInputRow, kInputCol);
    screen.print(std::string(1, kFullBlock));
    std::string answer = lineEditor(ctx, kInputRow, kInputCol, kInputWidth);
    const int n = typedEntryNumber(answer);
    if (n == 0) return answer;
    // A refused number is wiped as a recalled one is, so no rest of it stands after the block.
    const bool refused = n < 0 || n > top;
    if (!refused && !(ctx.book.entries[n].frequency > 0)) return answer;
    if (!refused) recall(ctx, n);
    screen.locate(kInputRow, kInputCol);
    screen.print(std::string(kInputWidth, ' '));
    screen.locate(kInputRow, kInputCol);
  }
}
}  // namespace

void frequencyMenu(Context& ctx) {
  bool redrawList = true;
  for (;;) {
    // The top entry number comes from the file too; only entries 1 to 99 exist.
    const int top = std::clamp<int>(ctx.book.top, 0, kLastBookEntry);
    if (redrawList) drawList(ctx, top);
    drawPrompts(ctx);
    const std::string answer = selectEntries(ctx, top);
    ctx.screen.locate(23, 1);
    ctx.screen.print(std::string(80, ' '));
    blankPromptRow(ctx.screen, kInputRow);
    redrawList = true;
    if (answer == "C" || answer == "c") {
      captureEntry(ctx);
    } else if (answer == "D" || answer == "d") {
      deleteEntry(ctx);
    } else if (answer == "L" || answer == "l") {
      logStation(ctx);
      redrawList = false;
    } else {
      return;
    }
  }
}

}  // namespace quillon
