#include "platform/wait/poll_wait.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/wait/clocks.hpp"

namespace quillon {
namespace {

// Time stands still, so a deadline given relative to now stays exactly that far away.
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
  // An end at -1 is not open; closeWriter sets this so that the writer is not closed twice.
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
  // From -5,000,000 to 2,500,000,000 is 2,505,000,000 ns, which splits into 2 s and 505,000,000
  // ns.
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
  // The byte was never read, so the pipe is still readable and ends this wait too, now without a
  // keyboard.
  wait.wait(-1, serial.r, std::nullopt);
}

TEST(PollWait, PassedDeadlineReturnsAtOnceWithoutDescriptors) {
  TerminalGuard guard(-1, -1);
  StillClock clock;
  PollWait wait(guard, clock);
  wait.wait(-1, -1, clock.now - 1);
  // A deadline equal to now already counts as passed.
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

// Writes a byte to the pipe unless let go within 10 s: a wait that should end at once and does
// not then fails the test instead of hanging it.
class Watchdog {
 public:
  explicit Watchdog(int fd)
      : thread_([this, fd] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!letGo_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
            [[maybe_unused]] ssize_t n = write(fd, "w", 1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    letGo_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable letGo_;
  bool done_ = false;
  std::thread thread_;
};

// A wait whose deadlines its timer keeps, on the real clock, watching a pipe for keys.
struct TimerWait : ::testing::Test {
  TerminalGuard guard{-1, -1};
  SteadyClock clock;
  PollWait wait{guard, clock};
  Pipe keys;
};

// The timer keeps one deadline until the next differs: set to a far one by a wait that a key
// ended, it must be set again for a nearer one, and end that wait not a nanosecond early.
TEST_F(TimerWait, TheDeadlineIsMetNotBeforeAfterTheTimerIsSetEarlier) {
  ASSERT_EQ(write(keys.w, "x", 1), 1);
  const int64_t far = clock.nowNs() + 20'000'000'000;
  wait.wait(keys.r, -1, far);
  char byte;
  ASSERT_EQ(read(keys.r, &byte, 1), 1);
  const Watchdog watchdog(keys.w);
  for (int64_t step : {20'000'000, 5'000'000, 1}) {
    SCOPED_TRACE(step);
    const int64_t near = clock.nowNs() + step;
    wait.wait(keys.r, -1, near);
    const int64_t ended = clock.nowNs();
    EXPECT_GE(ended, near);
    EXPECT_LT(ended, far);
  }
}

// Its timer has expired and been served, and no timer will come again for it: a later wait with
// the same deadline must still end at once.
TEST_F(TimerWait, ADeadlineMetOnceIsMetAtOnceAgain) {
  const int64_t deadline = clock.nowNs() + 10'000'000;
  while (clock.nowNs() < deadline) wait.wait(keys.r, -1, deadline);
  const Watchdog watchdog(keys.w);
  const int64_t start = clock.nowNs();
  wait.wait(keys.r, -1, deadline);
  EXPECT_LT(clock.nowNs() - start, 5'000'000'000);
}

// The caller's time of its last wake-up stands for the present: a deadline that passed since,
// with the timer set to it by a wait that a key ended, or met and served by the wait before,
// still ends the next wait at once.
TEST_F(TimerWait, ADeadlinePassedSinceTheTimeGivenIsMetAtOnce) {
  ASSERT_EQ(write(keys.w, "x", 1), 1);
  const int64_t deadline = clock.nowNs() + 20'000'000;
  wait.wait(keys.r, -1, -1, deadline, clock.nowNs());
  char byte;
  ASSERT_EQ(read(keys.r, &byte, 1), 1);
  int64_t taken = clock.nowNs();
  // The program works on past the deadline before it waits again.
  while (clock.nowNs() < deadline) {
  }
  const Watchdog watchdog(keys.w);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int64_t start = clock.nowNs();
    wait.wait(keys.r, -1, -1, deadline, taken);
    taken = clock.nowNs();
    EXPECT_LT(taken - start, 5'000'000'000);
  }
}

TEST(PollWait, LostKeyboardEndsTheProgram) {
  // A closed terminal would otherwise make every poll() return at once.
  TerminalGuard guard(-1, -1);
  StillClock clock;
  PollWait wait(guard, clock);
  Pipe keys;
  // With its writer closed the empty pipe reports a hang-up and will never carry another key.
  keys.closeWriter();
  wait.wait(keys.r, -1, std::nullopt);
  EXPECT_TRUE(wait.terminationRequested());
}

}  // namespace
}  // namespace quillon
