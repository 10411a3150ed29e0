// CONFIG.QLN as the real program reads it at start-up and writes it on leaving.

#include <gtest/gtest.h>

#include <string>

#include "e2e/book_session.hpp"
#include "e2e/harness.hpp"

namespace e2e {
namespace {

using namespace book;

// Deletes an entry through the frequency menu and returns to the main menu.
bool deleteEntry(Harness& h, std::string_view number) {
  h.type("6");
  if (!h.waitForText(24, 1, "Enter Menu Selection, or C, D, L: ")) return false;
  h.type("D\r");
  if (!h.waitForText(24, 7, "Enter memory number to delete: ")) return false;
  h.type(number);
  h.type("\r");
  if (!h.waitForText(24, 1, "Enter Menu Selection, or C, D, L: ")) return false;
  h.type("x\r");
  return h.waitForText(15, 29, kMenuPrompt);
}

TEST(ConfigFile, AFileInTheEarlierLayoutIsWrittenBackInTheCurrentOne) {
  Harness h;
  // No version line and no TNC line; frequencies as an editor would type them.
  ASSERT_TRUE(
      startWithConfig(h, configLines({
                             R"(5,"<- Initial Radio Choice")",
                             R"(1,"<-- Initial COM port")",
                             R"(0,"<-- Initial Scan Delay")",
                             R"(2,"<- Number of programmed scanned channels, channel #'s follow:")",
                             "2",
                             "1",
                             R"(1,7.05,"LSB","Forty",4)",
                             R"(2,14.235,"USB","Twenty",4)",
                             R"(3,28.4,"USB","Ten",4)",
                         })))
      << h.screenText();
  ASSERT_TRUE(deleteEntry(h, "3")) << h.screenText();
  ASSERT_TRUE(quitSaving(h)) << h.screenText();

  // Single-precision frequencies are written with the digits of the value held.
  EXPECT_EQ(h.readFile("CONFIG.QLN"),
            configLines({
                R"(4,"Version 3.1a")",
                R"(0,0,0,0,"","<-TNC Parms: port,baud,databits,stopbits,parity,port0=no tnc")",
                R"(5,"<- Initial Radio Choice")",
                R"(1,"<-- Initial COM port")",
                R"(0,"<-- Initial Scan Delay")",
                R"(2,"<- Number of programmed scanned channels, channel #'s follow:")",
                "2",
                "1",
                R"(1,7.050000190734863,"LSB","Forty",4)",
                R"(2,14.23499965667725,"USB","Twenty",4)",
            }));
}

TEST(ConfigFile, LoadingAndSavingKeepsEverythingTheFileHolds) {
  Harness h;
  // The IC-761 on the second port, TNC values, a dwell of 1 s, a ScanList naming an entry twice,
  // a description with a comma and blanks, a mode of two blanks, entries of other radios.
  const std::string config = configLines({
      R"(4,"Version 3.1a")",
      R"(0,9600,7,2,"E","<-TNC Parms: port,baud,databits,stopbits,parity,port0=no tnc")",
      R"(6,"<- Initial Radio Choice")",
      R"(2,"<-- Initial COM port")",
      R"(1,"<-- Initial Scan Delay")",
      R"(3,"<- Number of programmed scanned channels, channel #'s follow:")",
      "5",
      "2",
      "5",
      R"(2,3.5,"CW","Night, net  ",30)",
      R"(5,28.39999961853027,"  ","Beacon watch",30)",
      R"(17,145.1234436035156,"FM","Repeater",8)",
  });
  ASSERT_TRUE(startLoggingSim(h));
  QuillonOptions options;
  options.com1 = h.dir() + "/no-such-port";
  options.com2 = h.simPty();
  ASSERT_TRUE(startQuillonWith(h, config, options)) << h.screenText();
  EXPECT_TRUE(h.waitForTextAnywhere("[ MAIN MENU IC-761 ]")) << h.screenText();

  // Deleting an entry that is already empty changes nothing but still offers the save.
  ASSERT_TRUE(deleteEntry(h, "9")) << h.screenText();
  ASSERT_TRUE(quitSaving(h)) << h.screenText();
  EXPECT_EQ(h.readFile("CONFIG.QLN"), config);
}

}  // namespace
}  // namespace e2e
