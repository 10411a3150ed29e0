#include "e2e/book_session.hpp"

#include <cstdio>
#include <utility>

namespace e2e::book {

std::string configLines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// The text stops after the count, so a caller with a count above zero appends the channel numbers
// itself.
std::string currentHeader(int radio, int port, int delay, int scanCount) {
  return configLines({
      R"(4,"Version 3.1a")",
      R"(0,0,0,0,"","<-TNC Parms: port,baud,databits,stopbits,parity,port0=no tnc")",
      std::to_string(radio) + R"(,"<- Initial Radio Choice")",
      std::to_string(port) + R"(,"<-- Initial COM port")",
      std::to_string(delay) + R"(,"<-- Initial Scan Delay")",
      std::to_string(scanCount) +
          R"(,"<- Number of programmed scanned channels, channel #'s follow:")",
  });
}

bool startLoggingSim(Harness& h) {
  h.startSim({"--address", "auto", "--fast"});
  return h.sim("log on") == "ok";
}

bool startQuillonWith(Harness& h, std::optional<std::string> config, QuillonOptions options) {
  // Written before the start so that the program finds it when it loads its configuration.
  if (config) h.writeFile("CONFIG.QLN", *config);
  h.startQuillon(std::move(options));
  if (config) {
    // A configuration that loads leads to the time and date prompts; Enter keeps the clock.
    if (!h.waitForTextAnywhere("Time HH:MM:SS (UTC): ")) return false;
    h.type(keys::kEnter);
    if (!h.waitForTextAnywhere("Date MM/DD/YY: ")) return false;
    h.type(keys::kEnter);
  }
  return h.waitForText(15, 29, kMenuPrompt);
}

bool startWithConfig(Harness& h, std::optional<std::string> config) {
  return startLoggingSim(h) && startQuillonWith(h, std::move(config));
}

std::string toRadio(uint8_t address, std::string_view commandAndData) {
  char head[32];
  std::snprintf(head, sizeof head, "FEFE%02XE0", address);
  return head + std::string(commandAndData) + "FD";
}

std::string frequencySet(uint8_t address, int64_t hz) {
  std::string data = "05";
  // Each byte holds two decimal digits, lowest pair first. For address 04h, 14074000 gives 00, 40,
  // 07, 14, hence the frame FEFE04E00500400714FD; the five-byte form adds a last 00. Four bytes
  // reach 99999999 Hz.
  const int bytes = address == 0x04 ? 4 : 5;
  for (int i = 0; i < bytes; ++i) {
    char pair[8];
    std::snprintf(pair, sizeof pair, "%02lld", static_cast<long long>(hz % 100));
    data += pair;
    hz /= 100;
  }
  return toRadio(address, data);
}

std::vector<std::string> typeAndHear(Harness& h, std::string_view keys, size_t count) {
  // The mark is taken before typing, so a frame sent at once in answer to the first key is still
  // counted.
  const size_t mark = h.heard().size();
  h.type(keys);
  return h.waitForFrames(mark, count);
}

bool readIc735BandEdges(Harness& h) {
  // The simulated radio tells of the frame it heard on a channel of its own, which may come after
  // the answer is on the screen: waited for too, so that the frames a test counts from here on
  // are the ones its own keys send.
  const size_t mark = h.heard().size();
  h.type("b");
  return h.waitForText(1, 43, "    0.10000 mHZ to    30.00000 mHZ  ") &&
         !h.waitForFrames(mark, 1).empty();
}

bool quitSaving(Harness& h) {
  h.type(keys::kEsc);
  // The question must be up before "y" is typed, or the key would go to the menu.
  if (!h.waitForText(21, 1, kSaveQuestion)) return false;
  h.type("y");
  h.type(keys::kEnter);
  return h.waitForExit() == 0;
}

}  // namespace e2e::book
