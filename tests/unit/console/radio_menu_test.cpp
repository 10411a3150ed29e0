/*
 * Checks the radio catalog, the change of radio and the menu that joins them. A number typed in
 * the menu picks a catalog entry, whose address then decides the reply signatures and whether
 * frequencies are typed in kHz. The keys are queued before radioMenu runs, because it returns only
 * after an answer that ends it. What it leaves behind is read from the context, the key queue and
 * the screen buffer.
 */
#include "console/radio_menu.hpp"

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/radio_catalog.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

TEST(RadioCatalog, ModelsInMenuOrder) {
  // An entry's index plus one is its menu number. The order also decides which name an address
  // gets when two models share it, so moving an entry changes both.
  const std::pair<const char*, uint8_t> expected[] = {
      {"IC-275A/E/H", 0x10},  {"IC-375A", 0x12},      {"IC-475A/E/H", 0x14},  {"IC-575A/E/H", 0x16},
      {"IC-735", 0x04},       {"IC-761", 0x1E},       {"IC-R7000", 0x08},     {"*IC-751A", 0x1C},
      {"*IC-751", 0x1C},      {"*IC-271A/E/H", 0x20}, {"*IC-471A/E/H", 0x22}, {"*IC-1271A/E", 0x24},
      {"*IC-R71A/E/D", 0x1A},
  };
  // Stops the test on a size mismatch, since the loop indexes the catalog by the length of the
  // expected list.
  ASSERT_EQ(radioCatalog().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(radioCatalog()[i].name, expected[i].first);
    EXPECT_EQ(radioCatalog()[i].address, expected[i].second) << expected[i].first;
  }
}

TEST(RadioCatalog, LookupByAddressTakesTheFirstEntry) {
  // Entries 8 and 9 both have address 1C, and the search stops at 8. An address without an entry
  // gives number 0, which is no menu number, and an empty name.
  EXPECT_EQ(catalogNumberFor(0x1C), 8);
  EXPECT_EQ(radioNameFor(0x1C), "*IC-751A");
  EXPECT_EQ(catalogNumberFor(0x04), 5);
  EXPECT_EQ(catalogNumberFor(0x1A), 13);
  EXPECT_EQ(catalogNumberFor(0x99), 0);
  EXPECT_EQ(radioNameFor(0x99), "");
}

TEST(RadioCatalog, SelectingARadio) {
  test::Rig rig;
  Context& ctx = rig.ctx;
  selectRadio(ctx, 0x04);
  EXPECT_EQ(ctx.radio.address, 0x04);
  EXPECT_TRUE(ctx.radio.entryInKhz);
  EXPECT_EQ(ctx.radio.signatures, civ::buildReplySignatures(0x04));

  selectRadio(ctx, 0x1C);
  EXPECT_FALSE(ctx.radio.entryInKhz);
  EXPECT_EQ(ctx.radio.signatures, civ::buildReplySignatures(0x1C));

  // A MemoryBook recall changes what is received but not how frequencies are typed.
  switchRadioAddress(ctx, 0x04);
  EXPECT_EQ(ctx.radio.address, 0x04);
  EXPECT_FALSE(ctx.radio.entryInKhz);
  // A signature holds the start of a reply in hex with the last byte first: a reply from radio 04
  // to command 03 begins FE E0 04 03 after the first FE, which gives 0304E0FE.
  EXPECT_EQ(ctx.radio.signatures[1], "0304E0FE");
}

// One run of the menu. The typed keys may hold several answers, of which the refused ones must
// bring the question back and the last one must end the menu.
struct MenuCase {
  const char* typed;
  int loaded;  // radio number read from the configuration file
  uint8_t before;
  uint8_t after;
  bool changed;
};

TEST(RadioMenu, Answers) {
  // A number is read from the start of the line, so "3x" counts as 3 while "x3" holds none and is
  // refused. Fractions are rounded before the range check of 1 to 13: 12.5 becomes 12, but 0.5
  // becomes 0 and 13.5 becomes 14, both refused. An empty line or a lone Esc leaves the radio as
  // it was.
  const MenuCase cases[] = {
      {"9\r", 5, 0x04, 0x1C, true},
      {"5\r", 8, 0x1C, 0x04, true},
      {" 3\r", 5, 0x04, 0x14, true},
      {"3x\r", 5, 0x04, 0x14, true},
      {"x3\r7\r", 5, 0x04, 0x08, true},  // asked again, then 7
      {"0\r14\r-3\r\r", 5, 0x1C, 0x1C, false},
      {"\r", 5, 0x1C, 0x1C, false},
      {"\x1b", 5, 0x1C, 0x1C, false},
      {"1e999\r99999999999999999999\r-1e999\r\x1b", 5, 0x1C, 0x1C, false},
      {"12.5\r", 5, 0x04, 0x24, true},  // half to even
      {"0.5\r13.5\r\r", 5, 0x04, 0x04, false},
      {"9\r", 9, 0x04, 0x1C, false},  // the number read at start-up is what counts
      {"8\r", 9, 0x04, 0x1C, true},
      {"5\r", 5, 0x04, 0x04, false},
  };
  for (const auto& c : cases) {
    test::Rig rig;
    Context& ctx = rig.ctx;
    selectRadio(ctx, c.before);
    // The changed flag depends on this number, not on the radio in use: choosing 9 with 9 loaded
    // leaves it clear although the address goes from 04 to 1C, while 8 sets it for the same
    // address.
    ctx.settings.radioChoiceLoaded = c.loaded;
    rig.keys.type(c.typed);
    radioMenu(ctx);
    const std::string what = std::string("typed ") + c.typed;
    EXPECT_EQ(ctx.radio.address, c.after) << what;
    EXPECT_EQ(ctx.session.configChanged, c.changed) << what;
    EXPECT_EQ(ctx.radio.entryInKhz, c.after == 0x04) << what;
    EXPECT_EQ(ctx.radio.signatures, civ::buildReplySignatures(c.after)) << what;
    // An answer accepted too soon would leave the rest of the typed keys unread.
    EXPECT_TRUE(rig.keys.bytes.empty()) << what << ": left the menu too early";
    EXPECT_TRUE(rig.serial.sent.empty()) << what;
  }
}

TEST(RadioMenu, EscAfterTextEndsTheLineAndTheQuestionComesAgain) {
  test::Rig rig;
  Context& ctx = rig.ctx;
  selectRadio(ctx, 0x1C);
  rig.keys.type("ab\x1b");
  // Enter comes well after the Esc time, so the Esc stands alone.
  bool enterTyped = false;
  // The Enter is typed only while the menu is still waiting, so enterTyped proves that the Esc did
  // not leave the menu. On the new, empty line Enter then leaves it without a choice.
  rig.wait.after(1'000'000'000, [&] {
    enterTyped = true;
    rig.keys.type("\r");
  });
  radioMenu(ctx);
  EXPECT_TRUE(enterTyped);
  EXPECT_EQ(ctx.radio.address, 0x1C);
  EXPECT_FALSE(ctx.session.configChanged);
}

class RadioMenuScreen : public ::testing::Test {
 protected:
  std::string colours(int row, int col) {
    const Cell& c = ctx.screen.at(row, col);
    return std::to_string(c.fg) + "/" + std::to_string(c.bg);
  }
  test::Rig rig;
  // Refers into rig, so rig has to be declared before it.
  Context& ctx = rig.ctx;
};

TEST_F(RadioMenuScreen, Layout) {
  selectRadio(ctx, 0x04);
  // Taken from the clock before the menu runs, so the fake clock must still show the same second
  // when the menu draws its title.
  const std::string title = std::string(kTitle) + "     " + dateText(ctx) + "  " + timeText(ctx);
  rig.keys.type("\x1b");
  radioMenu(ctx);
  const ScreenBuffer& s = ctx.screen;

  EXPECT_EQ(s.text(1, 1, static_cast<int>(title.size())), title);
  EXPECT_EQ(colours(1, 1), "4/1");
  EXPECT_EQ(s.text(4, 1, 26), "Selected: IC-735          ");
  EXPECT_EQ(colours(4, 1), "13/1");
  EXPECT_EQ(s.text(4, 37, 14), "[ RADIO MENU ]");
  EXPECT_EQ(colours(4, 37), "15/1");
  // Entry n stands in row 5 + n, from row 6 to row 18 for 13. The number takes two columns, then
  // come a point, a blank and the name padded to 16, which makes 20 in all.
  EXPECT_EQ(s.text(6, 25, 20), " 1. IC-275A/E/H     ");
  EXPECT_EQ(s.text(13, 25, 20), " 8. *IC-751A        ");
  EXPECT_EQ(s.text(15, 25, 20), "10. *IC-271A/E/H    ");
  EXPECT_EQ(s.text(18, 25, 20), "13. *IC-R71A/E/D    ");
  EXPECT_EQ(colours(6, 25), "5/1");
  EXPECT_EQ(s.text(19, 1), std::string(80, ' '));
  EXPECT_EQ(s.text(20, 25, 20), "Input Menu Choice: \xDB");
  EXPECT_EQ(colours(20, 25), "14/1");
  // The rest of the screen is white on black.
  EXPECT_EQ(s.text(10, 1, 24), std::string(24, ' '));
  EXPECT_EQ(colours(10, 1), "7/0");
  EXPECT_TRUE(s.softKeysShown());
}

TEST_F(RadioMenuScreen, ShowsTheFirstEntryOfTheCurrentAddress) {
  selectRadio(ctx, 0x04);
  // Choosing 9, *IC-751, stores only the address 1C. The second run looks the name up by that
  // address and so shows entry 8, *IC-751A.
  rig.keys.type("9\r");
  radioMenu(ctx);
  rig.keys.type("\r");
  radioMenu(ctx);
  EXPECT_EQ(ctx.screen.text(4, 1, 26), "Selected: *IC-751A        ");
}

TEST_F(RadioMenuScreen, UnknownAddressShowsNoName) {
  switchRadioAddress(ctx, 0x99);
  rig.keys.type("\r");
  radioMenu(ctx);
  // The name field is 16 wide and is blanked when there is no name. Leaving with Enter keeps even
  // an address that the catalog lacks.
  EXPECT_EQ(ctx.screen.text(4, 1, 26), "Selected: " + std::string(16, ' '));
  EXPECT_EQ(ctx.radio.address, 0x99);
  EXPECT_EQ(ctx.radio.signatures, civ::buildReplySignatures(0x99));
}

}  // namespace
}  // namespace quillon
