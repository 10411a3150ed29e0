#include "rigshare/status_line.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unit/core/fake_platform.hpp"

namespace quillon::test {
namespace {

// However long the addresses, a keyed transmitter and who keyed it stay on row 22: the sharing
// status gives way first, its address and then its name.
TEST(SharingStatusLine, TheTransmitWarningIsNeverCutOff) {
  const std::string v6 = "[2001:0db8:aaaa:bbbb:cccc:dddd:eeee:ffff]";
  const struct {
    std::string address;
    std::string keyedFor;  // empty while not keyed
    std::string row;
  } cases[] = {
      {"127.0.0.1:4532", "127.0.0.1:50000",
       "Rig sharing on 127.0.0.1:4532: 3 clients  TRANSMITTING for 127.0.0.1:50000"},
      {"[2001:db8::1]:4532", "[2001:db8::1]:54321",
       "Rig sharing: 3 clients  TRANSMITTING for [2001:db8::1]:54321"},
      {v6 + ":4532", v6 + ":65535", "3 clients  TRANSMITTING for " + v6 + ":65535"},
      {v6 + ":4532", "", "Rig sharing on " + v6 + ":4532: 3 clients"},
  };
  for (const auto& c : cases) {
    Rig rig;
    Context& ctx = rig.ctx;
    ctx.mainScreenClears = rig.screen.clears();  // the main screen is shown
    ctx.radio.transmitting = !c.keyedFor.empty();
    ctx.radio.transmitter = c.keyedFor;
    setSharingStatus(ctx, sharingStatusText(c.address, 3));
    EXPECT_EQ(rig.screen.text(kSharingStatusRow, 1, 79),
              c.row + std::string(79 - c.row.size(), ' '))
        << c.address;
  }
}

}  // namespace
}  // namespace quillon::test
