#include "platform/terminal/terminal_writer.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>

#include "platform/pure/cp437.hpp"
#include "platform/terminal/terminfo.hpp"
#include "unit/platform/terminal_screen.hpp"

namespace quillon {
namespace {

std::array<std::string, 256> utf8Glyphs() {
  std::array<std::string, 256> glyphs;
  for (size_t b = 0; b < glyphs.size(); ++b) glyphs[b] = glyphUtf8(static_cast<uint8_t>(b));
  return glyphs;
}

// A writer for this terminal type as terminfo describes it, on a UTF-8 terminal.
class WriterRig {
 public:
  explicit WriterRig(const std::string& term) {
    loaded_ = loadTerminfo(term, -1);
    if (loaded_) writer_.emplace(TerminalCaps::fromTerminfo(term), utf8Glyphs());
  }
  ~WriterRig() { releaseTerminfo(); }
  bool loaded() const { return loaded_; }
  TerminalWriter& writer() { return *writer_; }

 private:
  bool loaded_ = false;
  std::optional<TerminalWriter> writer_;
};

// The PC colours as an xterm shows them after the writer's SGR sequences.
bool coloursExact(ColourMode mode) {
  return mode == ColourMode::kSixteen || mode == ColourMode::kAixterm8;
}

void expectShows(const e2e::TerminalScreen& term, const ScreenBuffer& s, ColourMode mode,
                 const std::string& where) {
  for (int r = 1; r <= ScreenBuffer::kRows; ++r) {
    for (int c = 1; c <= ScreenBuffer::kCols; ++c) {
      const Cell& want = s.at(r, c);
      const e2e::Cell got = term.cell(r, c);
      ASSERT_EQ(got.ch, glyphCodePoint(want.ch)) << where << " row " << r << " col " << c;
      if (coloursExact(mode)) {
        ASSERT_EQ(got.fg, want.fg) << where << " row " << r << " col " << c;
        ASSERT_EQ(got.bg, want.bg) << where << " row " << r << " col " << c;
      }
    }
  }
  if (s.cursorVisible()) {
    EXPECT_EQ(term.cursorRow(), s.row()) << where;
    EXPECT_EQ(term.cursorCol(), s.col()) << where;
  }
}

class WriterOn : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C.UTF-8");
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

// Screens changed at random, in the few colours and the many small steps the program makes,
// drawn update after update on one terminal: after every update it shows exactly the buffer. A
// wrong guess about where the cursor is or which pen is set shows up as a cell out of place.
TEST_P(WriterOn, EveryUpdateLeavesTheTerminalShowingTheBuffer) {
  WriterRig rig(GetParam());
  ASSERT_TRUE(rig.loaded());
  e2e::TerminalScreen term([](std::string_view) {});
  const ColourMode mode = rig.writer().caps().colours;
  std::mt19937 rng(17);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  constexpr int kPairs[][2] = {{kYellow, kBlue},  {kBlack, kWhite},    {kRed, kBlue},
                               {kMagenta, kBlue}, {kLightBlue, kBlue}, {kBrightWhite, kBlue},
                               {kWhite, kBlack},  {kBlue, kYellow},    {kYellow, kRed}};
  ScreenBuffer s;
  s.setSoftKeyLabels({"Up", "Mode", "", "Scan", "", "", "", "Log", "Quit", "Menu"});
  s.color(kYellow, kBlue);
  s.clear();
  s.showSoftKeys(true);
  for (int step = 0; step < 400; ++step) {
    const int what = pick(20);
    if (what == 0) {
      const auto& p = kPairs[pick(std::size(kPairs))];
      s.color(p[0], p[1]);
      s.clear();
    } else if (what == 1) {
      s.showCursor(!s.cursorVisible());
      s.print("");  // a visible change, so the update is made
    } else if (what == 3) {
      // A line end, on the last text row a scroll of every row above it.
      s.locate(pick(2) ? ScreenBuffer::kRows : 1 + pick(ScreenBuffer::kRows), 1);
      s.newline();
    } else if (what == 4) {
      s.showSoftKeys(!s.softKeysShown());
    } else if (what == 5) {
      s.setSoftKeyLabels({pick(2) ? "Up" : "Down", "Mode", "", "", "Step", "", "", "", "", ""});
      s.print("");
    } else if (what == 6) {
      // Runs of one character, as the screens' blank gaps and rules are.
      const auto& p = kPairs[pick(std::size(kPairs))];
      s.color(p[0], p[1]);
      s.locate(1 + pick(ScreenBuffer::kRows), 1 + pick(ScreenBuffer::kCols));
      s.print(std::string(static_cast<size_t>(3 + pick(40)), pick(2) ? ' ' : '='));
    } else {
      const auto& p = kPairs[pick(std::size(kPairs))];
      s.color(p[0], p[1]);
      s.locate(1 + pick(ScreenBuffer::kRows), 1 + pick(ScreenBuffer::kCols));
      std::string text;
      const int len = 1 + pick(what < 10 ? 3 : 40);
      for (int i = 0; i < len; ++i) {
        const int kind = pick(10);
        text += kind == 0   ? ' '
                : kind == 1 ? kHeart
                : kind == 2 ? kFullBlock
                            : static_cast<char>('0' + pick(60));
      }
      s.print(text);
    }
    term.feed(rig.writer().update(s, ScreenBuffer::kRows, ScreenBuffer::kCols));
    ASSERT_NO_FATAL_FAILURE(expectShows(term, s, mode, "step " + std::to_string(step)));
  }
}

TEST_P(WriterOn, AnUnchangedScreenCostsNothingAndAForgottenOneIsDrawnAgain) {
  WriterRig rig(GetParam());
  ASSERT_TRUE(rig.loaded());
  e2e::TerminalScreen term([](std::string_view) {});
  ScreenBuffer s;
  s.color(kMagenta, kBlue);
  s.clear();
  s.locate(4, 12);
  s.print("1.  Go to MEMO mode");
  term.feed(rig.writer().update(s, 25, 80));
  EXPECT_EQ(rig.writer().update(s, 25, 80), "");

  // Something else wrote over the terminal; the writer cannot know until it is told.
  term.feed("\x1b[4;12H\x1b[0mwall");
  rig.writer().forget();
  term.feed(rig.writer().update(s, 25, 80));
  expectShows(term, s, rig.writer().caps().colours, "after forget");
}

INSTANTIATE_TEST_SUITE_P(Terminals, WriterOn,
                         ::testing::Values("xterm-256color", "xterm", "linux", "screen", "vt100"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

TEST(TerminalCaps, TheColourModeFollowsTheEntryAndTheFamily) {
  struct Case {
    const char* term;
    ColourMode mode;
  };
  // xterm and screen count eight colours but take SGR 90-97; the Linux console's entry has
  // eight and bold; vt100 none.
  const Case cases[] = {{"xterm-256color", ColourMode::kSixteen},
                        {"xterm", ColourMode::kAixterm8},
                        {"screen", ColourMode::kAixterm8},
                        {"linux", ColourMode::kBold8},
                        {"vt100", ColourMode::kNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    ASSERT_TRUE(loadTerminfo(c.term, -1));
    const TerminalCaps caps = TerminalCaps::fromTerminfo(c.term);
    releaseTerminfo();
    EXPECT_EQ(caps.colours, c.mode);
    EXPECT_TRUE(caps.canAddress());
  }
  ASSERT_TRUE(loadTerminfo("dumb", -1));
  EXPECT_FALSE(TerminalCaps::fromTerminfo("dumb").canAddress());
  releaseTerminfo();
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// The templates filled in without terminfo give tiparm's bytes, over every place of a large
// terminal; a template of another shape still goes through terminfo and gives the same.
TEST(TerminfoTemplate, FillsInAsTerminfoDoes) {
  struct Case {
    const char* templ;
    bool direct;
  };
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", true},   // cup of xterm, linux, screen
      {"\x1b[%i%p1%dG", true},         // hpa
      {"\x1b[%p1%dC", true},           // cuf
      {"\x1b[%p2%d;%p1%dR", true},     // parameters the other way round
      {"%%\x1b[%p1%dX%%", true},       // a literal percent sign
      {"\x1b[%p1%d;%p2%i%dH", false},  // %i after a parameter was printed
      {"\x1b[%p1%02dG", false},        // a width
      {"\x1b=%p1%' '%+%c%p2%' '%+%c", false},
      {"%p1%c\x1b[%p2%{1}%-%db", false},  // rep of xterm
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", false},
  };
  ASSERT_TRUE(loadTerminfo("xterm-256color", -1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    const TerminfoTemplate t(c.templ);
    EXPECT_EQ(t.direct(), c.direct);
    for (int p1 = 0; p1 < 130; ++p1) {
      for (int p2 : {0, 1, 9, 10, 79, 99, 100, 254}) {
        ASSERT_EQ(t(p1, p2), terminfoParam(c.templ, p1, p2)) << p1 << " " << p2;
        ASSERT_EQ(t.size(p1, p2), t(p1, p2).size()) << p1 << " " << p2;
      }
    }
  }
  EXPECT_EQ(TerminfoTemplate("")(3, 4), "");
  releaseTerminfo();
}

}  // namespace
}  // namespace quillon
