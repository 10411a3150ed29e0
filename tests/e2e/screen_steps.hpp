#pragma once
// Steps the screen and tuning tests share: a configuration choosing a radio, getting to the
// main menu, and the frames and texts that a frequency becomes on the bus and on screen.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/harness.hpp"

namespace e2e::screens {

inline constexpr std::string_view kMenuPrompt = "INPUT MENU NO. or F-Key or:";

// A configuration in the current layout with this catalog number as the radio choice.
inline std::string configChoosing(int radioNumber) {
  return "4,\"Version 3.1a\"\r\n0,0,0,0,\"\",\"x\"\r\n" + std::to_string(radioNumber) +
         ",\"r\"\r\n1,\"p\"\r\n2,\"d\"\r\n0,\"c\"\r\n";
}
inline constexpr int kIc751aNumber = 8;  // bus address 1Ch

// Starts the program (the simulator must run) and brings it to the main menu; with a
// configuration the time and date prompts are answered with Enter.
inline ::testing::AssertionResult startAtMainMenu(Harness& h,
                                                  std::optional<std::string> config = {}) {
  if (config) h.writeFile("CONFIG.QLN", *config);
  h.startQuillon();
  if (config) {
    if (!h.waitForTextAnywhere("Time HH:MM:SS (UTC): ? "))
      return ::testing::AssertionFailure() << "no time prompt\n" << h.screenText();
    h.type(keys::kEnter);
    if (!h.waitForTextAnywhere("Date MM/DD/YY: ? "))
      return ::testing::AssertionFailure() << "no date prompt\n" << h.screenText();
    h.type(keys::kEnter);
  }
  if (!h.waitForText(15, 29, kMenuPrompt))
    return ::testing::AssertionFailure() << "no main menu\n" << h.screenText();
  return ::testing::AssertionSuccess();
}

inline std::string hexByte(unsigned value) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
  return buf;
}

// A frame without data from the controller to the radio, as the simulator reports it.
inline std::string commandFrame(unsigned address, unsigned command, std::string_view data = "") {
  return "FEFE" + hexByte(address) + "E0" + hexByte(command) + std::string(data) + "FD";
}

// Whole hertz as packed BCD, lowest pair first: 5 bytes, 4 for the IC-735 at 04h.
inline std::string frequencyBcd(unsigned address, int64_t hz) {
  const int bytes = address == 0x04 ? 4 : 5;
  std::string out;
  for (int i = 0; i < bytes; ++i, hz /= 100) {
    const int pair = static_cast<int>(hz % 100);
    out += hexByte(static_cast<unsigned>((pair / 10) << 4 | (pair % 10)));
  }
  return out;
}

inline std::string frequencySetFrame(unsigned address, int64_t hz) {
  return commandFrame(address, 0x05, frequencyBcd(address, hz));
}

// The frequency field of row 1, column 43 ("#####.##### mHZ  ").
inline std::string shownFrequency(int64_t hz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5" PRId64 ".%05" PRId64 " mHZ  ", hz / 1'000'000,
                hz % 1'000'000 / 10);
  return buf;
}

// Types a menu key and waits until its action has ended: the key is echoed over the input
// marker while the action runs, and the marker comes back after it.
inline ::testing::AssertionResult menuKey(Harness& h, char key) {
  h.type(std::string(1, key));
  if (!h.waitForText(15, 57, std::string(1, key)))
    return ::testing::AssertionFailure() << "key " << key << " not echoed\n" << h.screenText();
  if (!h.waitForText(15, 57, "\u2588"))
    return ::testing::AssertionFailure() << "no marker after " << key << "\n" << h.screenText();
  return ::testing::AssertionSuccess();
}

// Reads the band edges ("b") and waits until the program shows them.
inline ::testing::AssertionResult readBandEdges(Harness& h, unsigned address,
                                                std::string_view shownEdges) {
  if (auto typed = menuKey(h, 'b'); !typed) return typed;
  if (!h.waitForHeard(commandFrame(address, 0x02)))
    return ::testing::AssertionFailure() << "no band-edge read\n" << h.screenText();
  if (!h.waitForText(1, 43, shownEdges))
    return ::testing::AssertionFailure() << "band edges not shown\n" << h.screenText();
  return ::testing::AssertionSuccess();
}

// Reads the frequency and the mode with a plain key and waits until the frequency is shown.
inline ::testing::AssertionResult readFrequencyShown(Harness& h, int64_t hz) {
  if (auto typed = menuKey(h, '0'); !typed) return typed;
  if (!h.waitForText(1, 43, shownFrequency(hz)))
    return ::testing::AssertionFailure() << "frequency " << hz << " not shown\n" << h.screenText();
  return ::testing::AssertionSuccess();
}

}  // namespace e2e::screens
