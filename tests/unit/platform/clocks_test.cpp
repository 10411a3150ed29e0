/*
 * Compares the program's clocks with the std::chrono ones, and checks how a port number and two
 * optional paths select a serial device.
 */
#include "platform/wait/clocks.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/serial/com_ports.hpp"

namespace quillon {
namespace {

TEST(Clocks, ReadTheMachineClocksInTheirUnits) {
  SteadyClock mono;
  // The chrono reading can lie between a and b only if both clocks share the same epoch and count
  // nanoseconds.
  const int64_t a = mono.nowNs();
  const auto steady = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  const int64_t b = mono.nowNs();
  EXPECT_LE(a, steady);
  EXPECT_LE(steady, b);

  SystemWallClock wall;
  const auto utc = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The second may change between the two readings, hence the tolerance of one.
  EXPECT_NEAR(static_cast<double>(wall.utcSeconds()), static_cast<double>(utc), 1.0);
}

// A given path replaces the default device of its port; a null or empty com1 leaves port 1 at
// /dev/ttyS0.
TEST(ComPorts, PortOneIsCom1AndEveryOtherNumberCom2) {
  struct Case {
    int port;
    const char* com1;
    const char* com2;
    std::string path;
  } cases[] = {
      {1, nullptr, nullptr, "/dev/ttyS0"},
      {2, nullptr, nullptr, "/dev/ttyS1"},
      {0, nullptr, nullptr, "/dev/ttyS1"},
      {3, nullptr, nullptr, "/dev/ttyS1"},
      {1, "/dev/pts/7", "/dev/ttyUSB1", "/dev/pts/7"},
      {2, "/dev/pts/7", "/dev/ttyUSB1", "/dev/ttyUSB1"},
      {1, "", nullptr, "/dev/ttyS0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(comPortPathFrom(c.port, c.com1, c.com2), c.path);
  }
}

}  // namespace
}  // namespace quillon
