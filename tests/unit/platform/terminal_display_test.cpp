/*
 * Runs a TerminalDisplay on a pseudo-terminal and checks the bytes that arrive at the other end. A
 * DisplayRig sets the locale, builds the guard and then the display on it, and throws away the
 * start-up output, so what present() returns was sent by that call alone. Most tests draw the
 * screen made by pcScreen(), whose cells hold PC character codes, some of them control codes in
 * ASCII.
 */
#include "platform/terminal/terminal_display.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <clocale>
#include <string>

#include "platform/wait/clocks.hpp"
#include "platform/wait/poll_wait.hpp"
#include "unit/platform/pty_pair.hpp"

namespace quillon {
namespace {

// A display on a pseudo-terminal of the given size, in a UTF-8 or a plain C locale.
class DisplayRig {
 public:
  DisplayRig(bool utf8, int cols = 80, int rows = 25) : pty_(cols, rows) {
    // The text setlocale() returns may be overwritten by the next call, so it is copied before the
    // locale changes.
    saved_ = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C");
    guard_ = std::make_unique<TerminalGuard>(pty_.slave(), pty_.slave());
    display_ = std::make_unique<TerminalDisplay>(
        *guard_, TerminalDisplayOptions{"xterm-256color", pty_.slave(), pty_.slave()});
    pty_.drain();
  }
  ~DisplayRig() {
    // The display was built on the guard, so it goes first; the locale changes back only when both
    // are gone.
    display_.reset();
    guard_.reset();
    std::setlocale(LC_ALL, saved_.c_str());
  }

  TerminalDisplay& display() { return *display_; }
  test::PtyPair& pty() { return pty_; }
  // The program's wait with its deadline passed: it returns at once, with any signal the guard
  // held until then taken in.
  void waitNoTime() {
    SteadyClock clock;
    PollWait(*guard_, clock).wait(-1, -1, clock.nowNs());
  }
  // What presenting the screen sends to the terminal.
  std::string present(const ScreenBuffer& s) {
    display_->present(s);
    return pty_.drain();
  }

 private:
  test::PtyPair pty_;
  std::string saved_;
  std::unique_ptr<TerminalGuard> guard_;
  std::unique_ptr<TerminalDisplay> display_;
};

ScreenBuffer pcScreen() {
  ScreenBuffer s;
  s.color(kMagenta, kBlue);
  s.clear();
  s.locate(3, 1);
  s.print(std::string(3, kHeart));
  s.locate(5, 10);
  // Codes 7, 27 and 13 are glyphs in the PC set: a bullet, a left arrow and a note. Sent raw they
  // would ring the bell, start an escape sequence and return the cursor.
  s.print(std::string(2, kFullBlock) + "\x07\x1b\x0d" + "Quillon");
  return s;
}

bool hasRawControl(const std::string& out) {
  // The writer moves with ESC sequences, CR, LF and BS; anything else below 0x20 came from a
  // cell.
  for (unsigned char c : out) {
    // The loop variable is unsigned because UTF-8 bytes from 0x80 up would be negative in a signed
    // char and count as control codes.
    if (c < 0x20 && c != 0x1b && c != '\r' && c != '\n' && c != '\b') return true;
  }
  return false;
}

TEST(TerminalDisplay, PcGlyphsGoOutAsUnicode) {
  DisplayRig rig(true);
  ASSERT_TRUE(rig.pty().ok());
  EXPECT_TRUE(rig.display().utf8());
  const std::string out = rig.present(pcScreen());
  EXPECT_NE(out.find("\u2665\u2665\u2665"), std::string::npos);
  EXPECT_NE(out.find("\u2588\u2588\u2022\u2190\u266A"), std::string::npos);
  EXPECT_NE(out.find("Quillon"), std::string::npos);
  EXPECT_FALSE(hasRawControl(out));
}

TEST(TerminalDisplay, AsciiStandInsWithoutUtf8) {
  DisplayRig rig(false);
  ASSERT_TRUE(rig.pty().ok());
  EXPECT_FALSE(rig.display().utf8());
  const std::string out = rig.present(pcScreen());
  EXPECT_NE(out.find("***"), std::string::npos);
  EXPECT_NE(out.find("##.<.Quillon"), std::string::npos);
  for (unsigned char c : out) ASSERT_LT(c, 0x80);
  EXPECT_FALSE(hasRawControl(out));
}

TEST(TerminalDisplay, UnchangedScreenSendsNothing) {
  DisplayRig rig(true);
  ASSERT_TRUE(rig.pty().ok());
  ScreenBuffer s = pcScreen();
  EXPECT_FALSE(rig.present(s).empty());
  EXPECT_TRUE(rig.present(s).empty());
  s.locate(10, 10);
  s.print("x");
  const std::string out = rig.present(s);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out.find("Quillon"), std::string::npos);  // only what changed goes out
}

TEST(TerminalDisplay, SmallTerminalShowsTheNoticeUntilResized) {
  DisplayRig rig(true, 60, 20);
  ASSERT_TRUE(rig.pty().ok());
  ScreenBuffer s = pcScreen();
  std::string out = rig.present(s);
  // The notice also contains the program's name, so it is "needs" and the absent hearts that tell
  // it from the real screen.
  EXPECT_NE(out.find("Quillon"), std::string::npos);
  EXPECT_NE(out.find("needs"), std::string::npos);
  EXPECT_EQ(out.find("\u2665"), std::string::npos);

  rig.pty().resize(100, 30);
  raise(SIGWINCH);  // what the kernel sends the foreground process
  // The guard holds SIGWINCH blocked until a wait lets it in, so without this call the resize
  // would still be pending at the next present().
  rig.waitNoTime();
  out = rig.present(s);
  EXPECT_NE(out.find("\u2665\u2665\u2665"), std::string::npos);
  EXPECT_EQ(out.find("needs"), std::string::npos);
}

TEST(TerminalDisplay, NoticeText) {
  EXPECT_EQ(TerminalDisplay::tooSmallNotice(60, 20),
            "Quillon needs a terminal of at least 80 x 25 (this one is 60 x 20)");
}

TEST(TerminalDisplay, ResumeRepaintsEverything) {
  DisplayRig rig(true);
  ASSERT_TRUE(rig.pty().ok());
  ScreenBuffer s = pcScreen();
  rig.present(s);
  rig.display().suspend();
  rig.pty().drain();
  rig.display().resume();
  // The screen is the same as before the suspend, so the hearts can only come from a full repaint.
  // Output of resume() and present() is joined, so either may do it.
  const std::string out = rig.pty().drain() + rig.present(s);
  EXPECT_NE(out.find("\u2665\u2665\u2665"), std::string::npos);
}

TEST(TerminalDisplay, RestoreIsSafeTwiceAndStopsDrawing) {
  DisplayRig rig(true);
  ASSERT_TRUE(rig.pty().ok());
  rig.display().restore();
  rig.display().restore();
  // Whatever restore() itself wrote is dropped here, so that the checks below see later output
  // only.
  rig.pty().drain();
  EXPECT_TRUE(rig.present(pcScreen()).empty());
  rig.display().beep();
  EXPECT_TRUE(rig.pty().drain().empty());
}

TEST(TerminalDisplay, BeepRingsTheBell) {
  DisplayRig rig(true);
  ASSERT_TRUE(rig.pty().ok());
  rig.display().beep();
  EXPECT_NE(rig.pty().drain().find('\a'), std::string::npos);
}

}  // namespace
}  // namespace quillon
