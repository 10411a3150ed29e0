#include "platform/wait/poll_wait.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <climits>

#include "platform/wait/clocks.hpp"

namespace quillon {
namespace {

struct StillClock : MonotonicClock {
  int64_t now = 1'000'000'000;
  int64_t nowNs() override { return now; }
};

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    if (r >= 0) close(r);
    if (w >= 0) close(w);
  }
  void closeWriter() {
    close(w);
    w = -1;
  }
};

TEST(PollTimeout, IsExactToTheNanosecondAndNeverNegative) {
  struct Case {
    int64_t now;
    std::optional<int64_t> deadline;
    std::optional<std::pair<time_t, long>> timeout;
  };
  const Case cases[] = {
      {0, std::nullopt, std::nullopt},
      {500, 500, std::pair<time_t, long>{0, 0}},
      {500, 100, std::pair<time_t, long>{0, 0}},
      {0, 1, std::pair<time_t, long>{0, 1}},
      {0, 219'780'219, std::pair<time_t, long>{0, 219'780'219}},  // four ticks
      {-5'000'000, 2'500'000'000, std::pair<time_t, long>{2, 505'000'000}},
      {0, INT64_MAX, std::pair<time_t, long>{INT64_MAX / 1'000'000'000, INT64_MAX % 1'000'000'000}},
      {-INT64_MAX, INT64_MAX, std::nullopt},  // too far apart to subtract
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deadline.value_or(-1));
    const std::optional<timespec> t = pollTimeout(c.now, c.deadline);
    ASSERT_EQ(t.has_value(), c.timeout.has_value());
    if (!t) continue;
    EXPECT_EQ(t->tv_sec, c.timeout->first);
    EXPECT_EQ(t->tv_nsec, c.timeout->second);
  }
}

TEST(PollWait, ReturnsWhenTheKeyboardHasInput) {
  TerminalGuard guard(-1, -1);
  StillClock clock;
  PollWait wait(guard, clock);
  Pipe keys, serial;
  ASSERT_EQ(write(keys.w, "x", 1), 1);
  wait.wait(keys.r, serial.r, std::nullopt);  // would block forever if the key were not seen
  EXPECT_FALSE(wait.terminationRequested());
}

TEST(PollWait, ReturnsWhenTheSerialPortHasInput) {
  TerminalGuard guard(-1, -1);
  StillClock clock;
  PollWait wait(guard, clock);
  Pipe keys, serial;
  ASSERT_EQ(write(serial.w, "x", 1), 1);
  wait.wait(keys.r, serial.r, std::nullopt);
  wait.wait(-1, serial.r, std::nullopt);
}

TEST(PollWait, PassedDeadlineReturnsAtOnceWithoutDescriptors) {
  TerminalGuard guard(-1, -1);
  StillClock clock;
  PollWait wait(guard, clock);
  wait.wait(-1, -1, clock.now - 1);
  wait.wait(-1, -1, clock.now);
}

// A signal that comes after the caller's last look at the flags and before the wait (here:
// before it, while held) must end the wait, not wait with it.
TEST(PollWait, ASignalJustBeforeTheWaitEndsIt) {
  TerminalGuard guard(-1, -1);
  SteadyClock clock;
  PollWait wait(guard, clock);
  Pipe keys;
  // Long enough that a lost signal shows, bounded so that it fails rather than hangs.
  const int64_t deadline = clock.nowNs() + 10'000'000'000;
  raise(SIGWINCH);
  wait.wait(keys.r, -1, deadline);
  EXPECT_LT(clock.nowNs(), deadline);
  EXPECT_TRUE(guard.takeResize());
  EXPECT_FALSE(wait.terminationRequested());
  raise(SIGTERM);
  wait.wait(keys.r, -1, deadline);
  EXPECT_LT(clock.nowNs(), deadline);
  EXPECT_TRUE(wait.terminationRequested());
}

TEST(PollWait, LostKeyboardEndsTheProgram) {
  // A closed terminal would otherwise make every poll() return at once.
  TerminalGuard guard(-1, -1);
  StillClock clock;
  PollWait wait(guard, clock);
  Pipe keys;
  keys.closeWriter();
  wait.wait(keys.r, -1, std::nullopt);
  EXPECT_TRUE(wait.terminationRequested());
}

}  // namespace
}  // namespace quillon
