#include "console/radio_menu.hpp"

#include <cmath>
#include <string>

#include "control/line_editor.hpp"
#include "core/clock.hpp"
#include "core/format.hpp"
#include "radiolink/radio_catalog.hpp"

namespace quillon {

namespace {

constexpr int kFirstEntryRow = 6;
constexpr int kListCol = 25;
constexpr int kPromptRow = 20;
constexpr int kInputCol = 44;                // right after "Input Menu Choice: "
constexpr int kInputWidth = 80 - kInputCol;  // to column 79, blank after the echo included
constexpr int kNameWidth = 16;

void drawRadioMenu(Context& ctx) {
  ScreenBuffer& s = ctx.screen;
  s.color(kWhite, kBlack);
  s.clear();
  s.showSoftKeys(true);

  s.color(kRed, kBlue);
  s.locate(1, 1);
  s.print(titleLine(ctx));

  s.color(kBrightWhite, kBlue);
  s.locate(4, 37);
  s.print("[ RADIO MENU ]");

  s.color(kLightMagenta, kBlue);
  s.locate(4, 1);
  s.print("Selected: " + textField(radioNameFor(ctx.radio.address), kNameWidth));

  s.color(kMagenta, kBlue);
  for (int n = 1; n <= kCatalogSize; ++n) {
    s.locate(kFirstEntryRow + n - 1, kListCol);
    s.print(numberField(n, 2) + ". " + textField(radioCatalog()[n - 1].name, kNameWidth));
  }

  s.color(kYellow, kBlue);
  s.locate(kPromptRow, kListCol);
  s.print("Input Menu Choice: ");
}

// The menu number an answer starts with, or 0 when it is none of 1 to 13 (a huge or
// non-numeric answer included).
int chosenNumber(const std::string& answer) {
  const double n = roundHalfEven(readNumber(answer));
  return std::isfinite(n) && n >= 1 && n <= kCatalogSize ? static_cast<int>(n) : 0;
}

}  // namespace

void radioMenu(Context& ctx) {
  drawRadioMenu(ctx);
  for (;;) {
    // A refused answer goes before the block is shown again.
    ctx.screen.locate(kPromptRow, kInputCol);
    ctx.screen.print(std::string(kInputWidth, ' '));
    ctx.screen.locate(kPromptRow, kInputCol);
    ctx.screen.print(std::string(1, kFullBlock));
    const std::string answer = lineEditor(ctx, kPromptRow, kInputCol, kInputWidth);
    if (const int n = chosenNumber(answer)) {
      ctx.radio.address = radioCatalog()[n - 1].address;
      // The operator's choice rules from now on, over the radio named for the session.
      ctx.session.radioOverride.reset();
      if (n != ctx.settings.radioChoiceLoaded) ctx.session.configChanged = true;
      break;
    }
    if (answer == "\r" || answer == "\x1b") break;
  }
  // Whichever way out, the entry unit and the signatures follow the current address.
  selectRadio(ctx, ctx.radio.address);
}

}  // namespace quillon
