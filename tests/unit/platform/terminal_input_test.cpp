/*
 * Checks that keys waiting in a pipe are read in order without blocking, and how a delay given as
 * text in milliseconds becomes nanoseconds.
 */
#include "platform/terminal/terminal_input.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace quillon {
namespace {

TEST(StdinKeyInput, ReadsWhatIsWaitingWithoutBlocking) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  StdinKeyInput keys(fds[0]);
  EXPECT_EQ(keys.fd(), fds[0]);
  uint8_t buf[16];
  EXPECT_EQ(keys.read(buf, sizeof buf), 0u);  // nothing typed: returns at once
  ASSERT_EQ(write(fds[1], "ab\x1b[A", 5), 5);
  // Room for three bytes cuts the arrow key's sequence after its ESC; the next read must deliver
  // the remaining two.
  ASSERT_EQ(keys.read(buf, 3), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "ab\x1b");
  ASSERT_EQ(keys.read(buf, sizeof buf), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "[A");
  EXPECT_FALSE(keys.gone());
  close(fds[1]);
  EXPECT_EQ(keys.read(buf, sizeof buf), 0u);  // end of input reads as nothing
  EXPECT_TRUE(keys.gone()) << "the end of input must not read as nothing typed yet";
  close(fds[0]);
}

TEST(EscDelay, MillisecondsAsCursesReadsThem) {
  // Only plain digits count, so a sign, a space or a unit gives no value. 25 becomes 25 x
  // 1,000,000 ns, and anything above 10000 is held at ten seconds, even a number too large for 64
  // bits.
  const struct {
    const char* value;
    std::optional<int64_t> ns;
  } cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"fast", std::nullopt},
      {"-5", std::nullopt},
      {"25ms", std::nullopt},
      {" 25", std::nullopt},
      {"0", 0},
      {"25", 25'000'000},
      {"300", 300'000'000},
      {"10000", 10'000'000'000},
      {"99999999999999999999", 10'000'000'000},
      {"600000", 10'000'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(escDelayNs(c.value), c.ns);
  }
}

}  // namespace
}  // namespace quillon
