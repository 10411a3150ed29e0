#include "radiolink/reply_display.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/format.hpp"
#include "radiolink/status_fields.hpp"

namespace quillon {

namespace {

using namespace status;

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

void showFrequency(ScreenBuffer& screen, double mhz) {
  // Wipes the upper half of an earlier band-edge display.
  constexpr std::string_view kWipe = "                 ";
  static_assert(kWipe.size() == 17);
  screen.printAt(kStatusRow, kAfterFrequencyCol, kWipe);
  // Every transceive broadcast comes here: the text is put together in place, not on the heap.
  constexpr std::string_view kUnit = " mHZ  ";
  const std::string field = mhzField(mhz);
  char text[64];
  if (field.size() > sizeof text - kUnit.size()) {
    printReversed(screen, kStatusRow, kValueCol, field + std::string(kUnit));
    return;
  }
  const size_t n = field.size();
  std::copy_n(field.data(), n, text);
  std::copy(kUnit.begin(), kUnit.end(), text + n);
  printReversed(screen, kStatusRow, kValueCol, std::string_view(text, n + kUnit.size()));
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

void showVfo(ScreenBuffer& screen, char vfo) {
  screen.printAt(kDetailRow, kModeCol, std::string(kModeWidth, ' '));
  screen.printAt(kDetailRow, kVfoCol, vfo == 'A' ? "VFO A" : "VFO B");
}

void showVfoNoValue(ScreenBuffer& screen) {
  screen.printAt(kDetailRow, kVfoCol, "-----");
}

}  // namespace quillon
