/*
 * Repaints the whole main screen from the current session and radio state, and supplies the ten
 * soft-key labels. The fixed text sits in two tables of positioned lines, which a small helper
 * prints in whatever colour is set at the time. The main menu loop calls the drawing on entry and
 * again after each action that asks for a redraw, so nothing here waits for keys or changes the
 * radio.
 */
#include "console/main_screen.hpp"

#include <algorithm>
#include <string>

#include "core/clock.hpp"
#include "core/format.hpp"
#include "radiolink/modes.hpp"
#include "radiolink/radio_catalog.hpp"
#include "radiolink/reply_watch.hpp"
#include "rigshare/status_line.hpp"

namespace quillon {

namespace {

struct Line {
  int row;
  int col;
  const char* text;
};

// Text only: the keys themselves are matched in the main menu's dispatch table, so a changed key
// must be edited in both places. The k and x actions work without a line here.
constexpr Line kMenuLines[] = {
    {4, 12, "1.  Go to MEMO mode                   d. DOS Shell"},
    {5, 12, "2.  Set Memory Channel to n           =  VFO A->VFO B"},
    {6, 12, "3.  VFO --> Memory Write              b. Band Edge Read"},
    {7, 12, "4.  Memory --> VFO Write              o. Offset Read"},
    {8, 12, "5.  Memory Clear                      w. Offset Write"},
    {9, 12, "6.  Frequency Menu                    c. CLS/Reset Scr"},
    {10, 12, "7.  Set TR Memories 1 to 12           r. Choose Radio"},
    {11, 12, "8.  Capture Transceiver Freq/Mode     t. Set Time"},
    {12, 12, "9.  Scan Program Memory Locations     s. Toggle HDW Scan"},
    {13, 12, "f.  Set Frequency (Ctrl Home)         l. Log Utilities"},
};

constexpr Line kKeyHelp[] = {
    {17, 1, "ESC or F9"},
    {18, 1, " to Quit"},
    {20, 1, "Any other Key"},
    {21, 1, "  for Freq. Read"},
    {17, 19, "  Ctrl PgDn:  -1 mHZ    Ctrl PgUp:  +1 mHZ"},
    {18, 19, "  Shft PgDn: -10 kHZ    Shft PgUP: +10 kHZ"},
    {19, 19, "  Cursor Dn:  -1 kHZ           Up:  +1 kHZ"},
    {20, 19, "Cursor Left: -.1 kHZ        Right: +.1 kHZ"},
    {21, 19, "   Alt PgDn:  -1 Memo #  Alt PgUp:  +1 Memo #"},
};

template <size_t N>
void writeLines(ScreenBuffer& screen, const Line (&lines)[N]) {
  for (const Line& l : lines) screen.printAt(l.row, l.col, l.text);
}

}  // namespace

const std::array<std::string, 10>& softKeyLabels() {
  static const std::array<std::string, 10> labels = [] {
    // F1 to F6 set the modes, F7 and F8 select the VFOs whose labels follow the modes.
    std::array<std::string, 10> l;
    // Index k is key F(k+1), so the mode table may fill at most the first eight slots; a ninth row
    // would be overwritten by the F9 label below.
    for (size_t k = 0; k < kModeTable.size(); ++k) l[k] = std::string(kModeTable[k].label);
    l[8] = "E N D";
    l[9] = "M->VFO";
    return l;
  }();
  return labels;
}

void drawMainScreen(Context& ctx) {
  ScreenBuffer& s = ctx.screen;
  s.color(kWhite, kBlack);
  s.clear();
  ctx.mainScreenClears = s.clears();  // shown until the next clear
  s.showSoftKeys(true);

  s.color(kRed, kBlue);
  s.printAt(1, 1, std::string(kTitle) + "     ");
  s.printAt(2, 1, kSecondTitle);

  s.color(kBrightWhite, kBlue);
  const std::string title = "[ MAIN MENU " + radioNameFor(ctx.radio.address) + " ]";
  s.printAt(3, centredColumn(static_cast<int>(title.size())), title);

  s.color(kMagenta, kBlue);
  if (ctx.session.pacingCount > 0) {
    // The count stays below a dozen in a run; the cap only keeps the row to itself.
    s.printAt(3, 1, std::string(std::min(ctx.session.pacingCount, ScreenBuffer::kCols), kHeart));
  }
  // Printed in the magenta set before the pacing test, so the menu has its colour even when the
  // count is 0.
  writeLines(s, kMenuLines);

  s.color(kLightBlue, kBlue);
  s.printAt(15, 1, "[NO Caps Lock]");

  s.color(kMagenta, kBlue);
  writeLines(s, kKeyHelp);

  s.color(kYellow, kBlue);
  showClock(ctx);
  s.printAt(15, 29, "INPUT MENU NO. or F-Key or:");
  drawSharingStatus(ctx);
  drawSilence(ctx);
  // The prompt's 27 characters fill columns 29 to 55, leaving 56 blank. The menu loop echoes keys
  // at this same row and column, so the two must move together.
  s.printAt(15, 57, std::string(1, kFullBlock));
}

}  // namespace quillon
