// Sharing a radio that answers nothing: every read the program could not answer from what it
// keeps, and every set, is rigctld's time-out, as Debian's rigctld answers them against the same
// silent radio; no client is told of a frequency of 0 Hz, an empty mode, or a key that did not
// happen.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/rig_clients.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

struct Request {
  const char* line;
  const char* answer;
};

struct SilentRadio {
  const char* name;
  std::vector<std::string> simArgs;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<Request> requests;
  std::string unkeyFrame;  // as the bus carries it; empty without PTT over CI-V
};

const std::vector<Request> kReadsAndSets = {
    {"f", "RPRT -5\n"},
    {"m", "RPRT -5\n"},
    {"+f", "get_freq:\nRPRT -5\n"},
    {"+m", "get_mode:\nRPRT -5\n"},
    {"F 14074000", "RPRT -5\n"},
    {"M USB 0", "RPRT -5\n"},
    {"V VFOB", "RPRT -5\n"},
    {"f VFOB", "RPRT -5\n"},
    {"v", "VFOA\n"},
};

std::vector<Request> with(std::vector<Request> requests, std::vector<Request> more) {
  requests.insert(requests.end(), more.begin(), more.end());
  return requests;
}

// Silent from before the program starts, so nothing of the radio is known.
void startSilent(Harness& h, int port, const SilentRadio& radio) {
  h.startSim(radio.simArgs);
  ASSERT_EQ(h.sim("silent on"), "ok");
  QuillonOptions o;
  o.env = radio.env;
  o.env.push_back({"QUILLON_RIGCTLD", std::to_string(port)});
  h.startQuillon(o);
  waitForMainMenu(h);
}

TEST(SilentRadioShared, EveryRequestItDidNotAnswerIsItsTimeOut) {
  const SilentRadio radios[] = {
      {"the IC-7300 over USB, without echo",
       {"--model", "IC-7300", "--baud", "19200", "--log"},
       {{"QUILLON_RADIO", "IC-7300"}, {"QUILLON_BAUD", "19200"}},
       with(kReadsAndSets,
            {{"T 1", "RPRT -5\n"}, {"t", "RPRT -5\n"}, {"+T 1", "set_ptt: 1\nRPRT -5\n"}}),
       "FEFE94E01C0000FD"},
      {"a catalog radio, its bus echoing",
       {"--address", "auto", "--fast", "--log"},
       {},
       with(kReadsAndSets, {{"T 1", "RPRT -11\n"}, {"t", "0\n"}}),
       ""},
  };
  for (const SilentRadio& radio : radios) {
    SCOPED_TRACE(radio.name);
    Harness h;
    const int port = freeLoopbackPort();
    ASSERT_NO_FATAL_FAILURE(startSilent(h, port, radio));
    size_t unkeys = 0;
    const auto unkeysHeard = [&h, &radio] {
      size_t n = 0;
      for (const Heard& f : h.heard()) n += f.frame == radio.unkeyFrame;
      return n;
    };
    {
      RawClient client(h, port);
      for (const Request& r : radio.requests) {
        client.send(std::string(r.line) + "\n");
        EXPECT_EQ(client.readUntil(r.answer), r.answer) << r.line;
      }
      EXPECT_EQ(h.simState().find(" ptt=on"), std::string::npos) << h.simState();
      if (!radio.unkeyFrame.empty()) {
        // A key it did not acknowledge may have been made with its answer lost: it is taken back
        // at once, and still counts as keyed, so the client's leaving unkeys it once more.
        EXPECT_TRUE(h.waitForTextAnywhere("TRANSMITTING for 127.0.0.1:")) << h.screenText();
        ASSERT_TRUE(h.waitForQuietBus(Ms{300}));
        unkeys = unkeysHeard();
        EXPECT_GE(unkeys, 2u) << "one for each key at least";
      }
    }
    if (!radio.unkeyFrame.empty()) {
      EXPECT_TRUE(h.waitUntil([&] { return unkeysHeard() > unkeys; })) << "no unkey on leaving";
    }
    // Once the radio answers again, so does the program.
    ASSERT_EQ(h.sim("silent off"), "ok");
    RawClient again(h, port);
    again.send("f\n");
    const std::string f = again.readUntil("\n");
    EXPECT_TRUE(!f.empty() && f != "0\n" && !f.starts_with("RPRT")) << f;
  }
}

}  // namespace
}  // namespace e2e
