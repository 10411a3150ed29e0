/*
 * Feeds key bytes to lineEditor and checks both the text it returns and what it leaves on the
 * screen. Enter or Esc ends the input; when no text is left, the ending key itself is the answer,
 * so a caller can tell the two apart. The echo ends in one blank, which wipes the character just
 * removed or the caller's block, and the width passed in counts that blank.
 */
#include "control/line_editor.hpp"

#include "control_fixture.hpp"

namespace quillon::test {
namespace {

class LineEditorTest : public ControlTest {};

TEST_F(LineEditorTest, AnswersAsTyped) {
  const std::pair<std::string, std::string> cases[] = {
      {"12\b3\r", "13"},
      {"\r", "\r"},
      {"\x1b", "\x1b"},
      {"ab\x1b", "ab"},
      {"\b\b7\r", "7"},
      {"a{|}~\xc3\xa9\xc3\xbf\"z \r",
       "a\"z "},          // 123 to 126 and 128 up (e acute, y umlaut) refused
      {"ab\x7f\r", "a"},  // the terminal's Delete byte is Backspace
      {"\x01\t\n9\r", "9"},
      {"\x1b[2~5\r", "5"},  // an extended key (Insert) is read and dropped
      {"\x1bOP", "\x1b"},   // so is F1 while its binding is off; the Esc that follows is kept
  };
  for (const auto& [typed, answer] : cases) {
    SCOPED_TRACE(testing::PrintToString(typed));
    rig.keys.type(typed);
    // F1 is dropped and ends nothing, so a lone Esc follows 100 ms later, apart from the sequence,
    // to end the input.
    if (typed == "\x1bOP") {
      rig.keys.pause();
      rig.wait.after(100'000'000, [this] { rig.keys.type("\x1b"); });
    }
    EXPECT_EQ(lineEditor(ctx, 24, 35, 16), answer);
    EXPECT_TRUE(rig.keys.bytes.empty());
  }
}

TEST_F(LineEditorTest, EchoesTheTextAndABlankWithTheCursorHiddenOnThatBlank) {
  rig.screen.locate(24, 30);
  rig.screen.print("#########");
  rig.keys.type("abc\b\r");
  EXPECT_EQ(lineEditor(ctx, 24, 30, 10), "ab");
  // "abc" and its blank covered columns 30 to 33. After Backspace "ab" and its blank reach only
  // column 32, so the second blank is left from before and the # signs begin at 34.
  EXPECT_EQ(rig.screen.text(24, 30, 9), "ab  #####");
  EXPECT_FALSE(rig.screen.cursorVisible());
  EXPECT_EQ(rig.screen.row(), 24);
  EXPECT_EQ(rig.screen.col(), 32);
}

TEST_F(LineEditorTest, BackspaceOnEmptyTextEchoesOneBlank) {
  rig.screen.locate(20, 44);
  rig.screen.print(std::string(1, kFullBlock) + "X");
  rig.keys.type("\b\r");
  EXPECT_EQ(lineEditor(ctx, 20, 44, 36), "\r");
  EXPECT_EQ(rig.screen.text(20, 44, 2), " X");
  EXPECT_EQ(rig.screen.col(), 44);
}

TEST_F(LineEditorTest, EnterOrEscAloneEchoesNothing) {
  rig.screen.locate(24, 35);
  rig.screen.print(std::string(1, kFullBlock));
  rig.keys.type("\r");
  lineEditor(ctx, 24, 35, 16);
  EXPECT_EQ(rig.screen.text(24, 35, 1), std::string(1, kFullBlock));
}

// Writing "zz" leaves the shared cursor at row 5, column 7. An echo that simply went on from there
// would put the b behind "zz" and not on row 23.
TEST_F(LineEditorTest, EchoPlacesItselfAnewAfterOthersWroteElsewhere) {
  rig.keys.type("a");
  rig.wait.after(1'000'000, [this] {
    rig.screen.locate(5, 5);
    rig.screen.print("zz");
    rig.keys.type("b\r");
  });
  EXPECT_EQ(lineEditor(ctx, 23, 50, 10), "ab");
  EXPECT_EQ(rig.screen.text(23, 50, 3), "ab ");
  EXPECT_EQ(rig.screen.text(5, 5, 3), "zz ");
}

TEST_F(LineEditorTest, TextStopsWhereTheCallersClearingOrColumn79Ends) {
  // The text gets the width less one for the blank, and the blank may stand no further than column
  // 79: from column 32 that leaves 79 - 32 = 47 characters.
  const struct {
    int row, col, width;
    size_t kept;
  } cases[] = {
      {23, 50, 10, 9},    // memory channel: 31 blanks from column 29 reach column 59
      {24, 35, 16, 15},   // frequency menu selection: 16 blanks from column 35
      {24, 71, 9, 8},     // capture number, to column 79
      {24, 32, 100, 47},  // never past column 79
  };
  // The cases share one screen, and the row 23 case has to come first: it expects row 24 to be
  // blank, and the later cases fill that row with dots.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    rig.screen.locate(c.row, 1);
    rig.screen.print(std::string(80, '.'));
    rig.keys.type(std::string(90, 'x') + "\r");
    EXPECT_EQ(lineEditor(ctx, c.row, c.col, c.width), std::string(c.kept, 'x'));
    const int end = c.col + static_cast<int>(c.kept);
    EXPECT_EQ(rig.screen.text(c.row, c.col, static_cast<int>(c.kept) + 1),
              std::string(c.kept, 'x') + " ");
    EXPECT_EQ(rig.screen.text(c.row, end + 1, 80 - end), std::string(80 - end, '.'));
    EXPECT_EQ(rig.screen.text(c.row + 1, 1, 80), std::string(80, ' '));
  }
}

TEST_F(LineEditorTest, EventsAreServedWhileTyping) {
  int served = 0;
  // The bound key arrives between the two digits, so its handler has to run while the editor is
  // still collecting text.
  ctx.events().bind(bindingSource(1), [&served] { ++served; });
  ctx.events().set(bindingSource(1), SourceState::kOn);
  rig.keys.type("4");
  rig.keys.type("\x1bOP");  // F1, bound: an event, never text
  rig.keys.type("2\r");
  EXPECT_EQ(lineEditor(ctx, 23, 50, 10), "42");
  EXPECT_EQ(served, 1);
}

}  // namespace
}  // namespace quillon::test
