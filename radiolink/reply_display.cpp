/*
 * Writes the values that reception decodes into fixed places of the status and detail rows. Fields
 * are overwritten in place, so what a new text does not cover has to be blanked separately.
 * Frequencies and offsets go through printReversed; band edges and the dashes for missing values
 * print in the colours already set.
 */
#include "radiolink/reply_display.hpp"

#include <string>
#include <string_view>

#include "core/format.hpp"
#include "radiolink/status_fields.hpp"

namespace quillon {

namespace {

using namespace status;

// Carries the same unit and trailing blanks as a shown value, so dashes and values replace each
// other in place.
constexpr const char* kNoFrequency = "----------- mHZ  ";
constexpr const char* kNoBandEdges = "----------- mHZ to ----------- mHZ  ";

std::string mhzField(double mhz) {
  return numberField(mhz, 5, 5);
}

// Values are shown in reverse; the screen's working colours follow. The unit goes out after the
// value rather than joined to it, which every transceive broadcast would do on the heap.
void printReversed(ScreenBuffer& screen, int row, int col, std::string_view text,
                   std::string_view unit = {}) {
  // The colours set before the call are not kept: yellow on blue holds afterwards.
  screen.color(kBlack, kWhite);
  screen.printAt(row, col, text);
  screen.print(unit);
  screen.color(kYellow, kBlue);
}

constexpr std::string_view kUnit = " mHZ  ";

}  // namespace

void showFrequency(ScreenBuffer& screen, double mhz) {
  // Wipes the upper half of an earlier band-edge display.
  constexpr std::string_view kWipe = "                 ";
  static_assert(kWipe.size() == 17);
  // Goes out before printReversed, so the blanks do not appear in reverse.
  screen.printAt(kStatusRow, kAfterFrequencyCol, kWipe);
  printReversed(screen, kStatusRow, kValueCol, mhzField(mhz), kUnit);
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
  printReversed(screen, kDetailRow, kValueCol, mhzField(mhz), kUnit);
}

void showOffsetNoValue(ScreenBuffer& screen) {
  screen.printAt(kDetailRow, kValueCol, kNoFrequency);
}

void showAcknowledgement(Context& ctx, bool positive) {
  if (!positive) ctx.waits.beep();
  ctx.screen.printAt(kDetailRow, kAckCol, positive ? "OK" : "NG");
}

void showMode(ScreenBuffer& screen, const std::string& modeText) {
  // showVfo blanks the same columns, so a VFO report clears the mode shown here.
  screen.printAt(kDetailRow, kModeCol, std::string(kModeWidth, ' '));
  screen.printAt(kDetailRow, kModeCol, textField(modeText, kModeWidth));
}

void showVfo(ScreenBuffer& screen, char vfo) {
  screen.printAt(kDetailRow, kModeCol, std::string(kModeWidth, ' '));
  // Every letter but A shows as VFO B.
  screen.printAt(kDetailRow, kVfoCol, vfo == 'A' ? "VFO A" : "VFO B");
}

void showVfoNoValue(ScreenBuffer& screen) {
  screen.printAt(kDetailRow, kVfoCol, "-----");
}

}  // namespace quillon
