#include "control/line_editor.hpp"

#include "control_fixture.hpp"

namespace quillon::test {
namespace {

class LineEditorTest : public ControlTest {};

TEST_F(LineEditorTest, AnswersAsTyped) {
  const std::pair<std::string, std::string> cases[] = {
      {"12\b3\r", "13"},    {"\r", "\r"},
      {"\x1b", "\x1b"},     {"ab\x1b", "ab"},
      {"\b\b7\r", "7"},     {"a{|}~\x80\xff\"z \r", "a\"z "},  // 123 to 126 and 128 up refused
      {"ab\x7f\r", "a"},                          // the terminal's Delete byte is Backspace
      {"\x01\t\n9\r", "9"}, {"\x1b[2~5\r", "5"},  // an extended key (Insert) is read and dropped
      {"\x1bOP", "\x1b"},  // so is F1 while its binding is off; the Esc that follows is kept
  };
  for (const auto& [typed, answer] : cases) {
    SCOPED_TRACE(testing::PrintToString(typed));
    rig.keys.type(typed);
    if (typed == "\x1bOP") {
      rig.keys.pause();
      rig.wait.after(100'000'000, [this] { rig.keys.type("\x1b"); });
    }
    EXPECT_EQ(lineEditor(ctx, 24, 35), answer);
    EXPECT_TRUE(rig.keys.bytes.empty());
  }
}

TEST_F(LineEditorTest, EchoesTheTextAndABlankWithTheCursorHiddenOnThatBlank) {
  rig.screen.locate(24, 30);
  rig.screen.print("#########");
  rig.keys.type("abc\b\r");
  EXPECT_EQ(lineEditor(ctx, 24, 30), "ab");
  EXPECT_EQ(rig.screen.text(24, 30, 9), "ab  #####");
  EXPECT_FALSE(rig.screen.cursorVisible());
  EXPECT_EQ(rig.screen.row(), 24);
  EXPECT_EQ(rig.screen.col(), 32);
}

TEST_F(LineEditorTest, BackspaceOnEmptyTextEchoesOneBlank) {
  rig.screen.locate(20, 44);
  rig.screen.print(std::string(1, kFullBlock) + "X");
  rig.keys.type("\b\r");
  EXPECT_EQ(lineEditor(ctx, 20, 44), "\r");
  EXPECT_EQ(rig.screen.text(20, 44, 2), " X");
  EXPECT_EQ(rig.screen.col(), 44);
}

TEST_F(LineEditorTest, EnterOrEscAloneEchoesNothing) {
  rig.screen.locate(24, 35);
  rig.screen.print(std::string(1, kFullBlock));
  rig.keys.type("\r");
  lineEditor(ctx, 24, 35);
  EXPECT_EQ(rig.screen.text(24, 35, 1), std::string(1, kFullBlock));
}

TEST_F(LineEditorTest, EchoPlacesItselfAnewAfterOthersWroteElsewhere) {
  rig.keys.type("a");
  rig.wait.after(1'000'000, [this] {
    rig.screen.locate(5, 5);
    rig.screen.print("zz");
    rig.keys.type("b\r");
  });
  EXPECT_EQ(lineEditor(ctx, 23, 50), "ab");
  EXPECT_EQ(rig.screen.text(23, 50, 3), "ab ");
  EXPECT_EQ(rig.screen.text(5, 5, 3), "zz ");
}

TEST_F(LineEditorTest, TextStopsWhereTheEchoWouldPassColumn79) {
  rig.keys.type(std::string(20, 'x') + "\b\r");
  EXPECT_EQ(lineEditor(ctx, 24, 71), std::string(7, 'x'));
  EXPECT_EQ(rig.screen.text(24, 71, 10), std::string(7, 'x') + "   ");

  rig.keys.type(std::string(60, 'y') + "\r");
  EXPECT_EQ(lineEditor(ctx, 24, 32), std::string(47, 'y'));
  EXPECT_EQ(rig.screen.text(24, 79, 2), "  ");
  EXPECT_EQ(rig.screen.text(25, 1, 80), std::string(80, ' '));
}

TEST_F(LineEditorTest, EventsAreServedWhileTyping) {
  int served = 0;
  ctx.events().bind(bindingSource(1), [&served] { ++served; });
  ctx.events().set(bindingSource(1), SourceState::kOn);
  rig.keys.type("4");
  rig.keys.type("\x1bOP");  // F1, bound: an event, never text
  rig.keys.type("2\r");
  EXPECT_EQ(lineEditor(ctx, 23, 50), "42");
  EXPECT_EQ(served, 1);
}

}  // namespace
}  // namespace quillon::test
