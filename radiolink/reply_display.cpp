/*
 * Writes decoded radio replies at fixed columns of rows 1 and 2, printing over what stands there.
 * Frequency and band edges start at the same column, so the shorter text has to wipe the tail of
 * the longer. Frequency and offset values go out in reverse; everything else uses the screen's
 * current colours.
 */
#include "radiolink/reply_display.hpp"

#include <string>

#include "core/format.hpp"
#include "radiolink/status_fields.hpp"

namespace quillon {

namespace {

using namespace status;

// Eleven dashes and six characters of unit fill columns 43 to 59, stopping just short of column
// 60.
constexpr const char* kNoFrequency = "----------- mHZ  ";
constexpr const char* kNoBandEdges = "----------- mHZ to ----------- mHZ  ";

std::string mhzField(double mhz) {
  return numberField(mhz, 5, 5);
}

// Values are shown in reverse; the screen's working colours follow.
void printReversed(ScreenBuffer& screen, int row, int col, std::string_view text) {
  screen.color(kBlack, kWhite);
  screen.printAt(row, col, text);
  screen.color(kYellow, kBlue);
}

}  // namespace

// The 17 blanks cover columns 60 to 76, where the last visible character of a band-edge text
// stands (43 + 34 - 1).
void showFrequency(ScreenBuffer& screen, double mhz) {
  // Wipes the upper half of an earlier band-edge display.
  screen.printAt(kStatusRow, kAfterFrequencyCol, std::string(17, ' '));
  printReversed(screen, kStatusRow, kValueCol, mhzField(mhz) + " mHZ  ");
}

void showFrequencyNoValue(ScreenBuffer& screen) {
  screen.printAt(kStatusRow, kValueCol, kNoFrequency);
}

void showBandEdges(ScreenBuffer& screen, double lower, double upper) {
  screen.printAt(kStatusRow, kValueCol, mhzField(lower) + " mHZ to " + mhzField(upper) + " mHZ  ");
}

void showBandEdgesNoValue(ScreenBuffer& screen) {
  screen.printAt(kStatusRow, kValueCol, kNoBandEdges);
}

void showOffset(ScreenBuffer& screen, double mhz) {
  printReversed(screen, kDetailRow, kValueCol, mhzField(mhz) + " mHZ  ");
}

void showOffsetNoValue(ScreenBuffer& screen) {
  screen.printAt(kDetailRow, kValueCol, kNoFrequency);
}

void showAcknowledgement(Context& ctx, bool positive) {
  if (!positive) ctx.waits.beep();
  ctx.screen.printAt(kDetailRow, kAckCol, positive ? "OK" : "NG");
}

void showMode(ScreenBuffer& screen, const std::string& modeText) {
  screen.printAt(kDetailRow, kModeCol, std::string(kModeWidth, ' '));
  screen.printAt(kDetailRow, kModeCol, textField(modeText, kModeWidth));
}

// Blanks the mode too, as it may not hold for the newly selected VFO; the next mode report fills
// it again.
void showVfo(ScreenBuffer& screen, char vfo) {
  screen.printAt(kDetailRow, kModeCol, std::string(kModeWidth, ' '));
  screen.printAt(kDetailRow, kVfoCol, vfo == 'A' ? "VFO A" : "VFO B");
}

// Unlike showVfo, leaves the mode field as it is.
void showVfoNoValue(ScreenBuffer& screen) {
  screen.printAt(kDetailRow, kVfoCol, "-----");
}

}  // namespace quillon
