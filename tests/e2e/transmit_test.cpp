// Keying an IC-7300 through rig sharing, as WSJT-X with "PTT method: CAT" does, and every way the
// transmitter is unkeyed again, each judged by the simulated radio's own PTT state.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/rig_clients.hpp"
#include "e2e/screen_steps.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

constexpr int kStatusRow = 22;
const std::string kUnkey = "FEFE94E01C0000FD";
// Two rows of "=" around the date and time, each line ended by CR LF.
constexpr size_t kMonitorHeaderBytes = 28 + 24 + 28;

void startIc7300(Harness& h, int port, std::vector<std::pair<std::string, std::string>> env = {},
                 std::optional<rlim_t> fileSizeLimit = {}) {
  QuillonOptions o;
  o.env = std::move(env);
  o.env.push_back({"QUILLON_RADIO", "IC-7300"});
  o.fileSizeLimit = fileSizeLimit;
  startSharing(h, port, {"--model", "IC-7300", "--fast", "--log"}, std::move(o));
}

bool simKeyed(Harness& h) {
  return h.simState().find(" ptt=on") != std::string::npos;
}

bool heardUnkey(const Harness& h) {
  for (const Heard& f : h.heard()) {
    if (f.frame == kUnkey) return true;
  }
  return false;
}

// A fatal report waits for an operator who may be away; the radio does not: it is unkeyed while
// the report stands, every request meanwhile is answered as with the port closed, nothing is
// carried out, and Enter ends the run as before.
void unkeyedWhileTheReportStands(Harness& h, RawClient& client, int error) {
  char header[40];
  std::snprintf(header, sizeof header, "FATAL ERROR %3d at PC Counter ", error);
  ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 30), header);
  EXPECT_TRUE(h.waitUntil([&] { return !simKeyed(h); })) << h.simState();
  client.send("T 0\nT 1\nt\n");
  const std::string refused = "RPRT -6\nRPRT -6\nRPRT -6\n";
  // After whatever the client had asked before the failure.
  const std::string got = client.readUntil(refused);
  EXPECT_TRUE(got.ends_with(refused)) << got;
  EXPECT_FALSE(simKeyed(h)) << h.simState();
  EXPECT_EQ(h.text(1, 1, 30), header) << "the report no longer stands";
  EXPECT_FALSE(h.waitForExit(Ms{300})) << h.screenText();
  h.type(keys::kEnter);
  EXPECT_EQ(h.waitForExit(), 1) << h.screenText();
}

struct UnkeyCase {
  const char* how;
  std::vector<std::pair<std::string, std::string>> env;
  // Does what should unkey; the client that keyed is handed over to be let go if need be.
  std::function<void(Harness&, std::unique_ptr<RawClient>&)> act;
  // The program's RLIMIT_FSIZE: 0 fails every write to a file, as a full disk does.
  std::optional<rlim_t> fileSizeLimit = {};
};

std::ostream& operator<<(std::ostream& os, const UnkeyCase& c) {
  return os << c.how;
}

class Unkeying : public ::testing::TestWithParam<UnkeyCase> {};

// The IC-7300 keyed through a client, as the radio and the screen show it.
void startKeyed(Harness& h, int port, const UnkeyCase& c, std::unique_ptr<RawClient>& client) {
  ASSERT_NO_FATAL_FAILURE(startIc7300(h, port, c.env, c.fileSizeLimit));
  client = std::make_unique<RawClient>(h, port);
  client->send("T VFOA 1\n");
  ASSERT_EQ(client->readUntil("\n"), "RPRT 0\n");
  ASSERT_TRUE(h.waitForHeard("FEFE94E01C0001FD"));
  EXPECT_TRUE(simKeyed(h)) << h.simState();
  ASSERT_TRUE(h.waitForTextAnywhere("TRANSMITTING for 127.0.0.1:")) << h.screenText();
}

TEST_P(Unkeying, TheTransmitterAClientKeyedIsUnkeyed) {
  const UnkeyCase& c = GetParam();
  Harness h;
  const int port = freeLoopbackPort();
  std::unique_ptr<RawClient> client;
  ASSERT_NO_FATAL_FAILURE(startKeyed(h, port, c, client));
  client->send("t\n");
  EXPECT_EQ(client->readUntil("\n"), "1\n");

  c.act(h, client);
  ASSERT_TRUE(h.waitForHeard(kUnkey)) << h.screenText();
  EXPECT_FALSE(simKeyed(h)) << h.simState();
}

INSTANTIATE_TEST_SUITE_P(EveryWay, Unkeying,
                         ::testing::
                             Values(UnkeyCase{"by the client",
                                              {},
                                              [](Harness&, std::unique_ptr<RawClient>& c) {
                                                c->send("T 0\n");
                                                EXPECT_EQ(c->readUntil("\n"), "RPRT 0\n");
                                              }},
                                    UnkeyCase{
                                        "the client disconnects",
                                        {},
                                        [](Harness& h, std::unique_ptr<RawClient>& c) {
                                          c.reset();
                                          EXPECT_TRUE(h.waitForText(kStatusRow, 1, "Rig sharing"))
                                              << h.screenText();
                                        }},
                                    UnkeyCase{"the transmit time limit",
                                              {{"QUILLON_TX_LIMIT", "1"}},
                                              [](Harness&, std::unique_ptr<RawClient>&) {}},
                                    UnkeyCase{"the operator stops the port with k",
                                              {},
                                              [](Harness& h, std::unique_ptr<RawClient>&) {
                                                h.type("k");
                                                EXPECT_TRUE(h.waitForText(3, 1, "COM STOPPED"))
                                                    << h.screenText();
                                              }},
                                    UnkeyCase{
                                        "printing the log",
                                        {{"QUILLON_PRINTER", "cat > /dev/null; read go < gate"}},
                                        [](Harness& h, std::unique_ptr<RawClient>&) {
                                          // Nothing is served while the printer command has the
                                          // job, which here waits at a gate until the unkey was
                                          // heard.
                                          h.writeFile("STATION.LOG", "");
                                          const std::string gate = h.dir() + "/gate";
                                          ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
                                          h.type("l");
                                          ASSERT_TRUE(h.waitForText(12, 25, "Input Menu Choice: "))
                                              << h.screenText();
                                          h.type("1");
                                          ASSERT_TRUE(h.waitForText(12, 44, "1")) << h.screenText();
                                          h.type(keys::kEnter);
                                          ASSERT_TRUE(h.waitForText(23, 1, "Printing . . ."))
                                              << h.screenText();
                                          EXPECT_TRUE(h.waitUntil([&] { return heardUnkey(h); }));
                                          const int fd = ::open(gate.c_str(), O_WRONLY);
                                          ASSERT_GE(fd, 0);
                                          ASSERT_EQ(::write(fd, "\n", 1), 1);
                                          ::close(fd);
                                        }},
                                    UnkeyCase{
                                        "the operator opens the command shell",
                                        {{"SHELL", "/bin/sh"}, {"PS1", "QSHELL$ "}, {"ENV", ""}},
                                        [](Harness& h, std::unique_ptr<RawClient>&) {
                                          h.type("d");
                                          ASSERT_TRUE(h.waitForTextAnywhere("QSHELL$ "))
                                              << h.screenText();
                                          EXPECT_TRUE(h.waitUntil([&] { return heardUnkey(h); }));
                                          h.type("exit\r");
                                        }},
                                    UnkeyCase{"a command shell that cannot be found",
                                              {{"SHELL", "/nonexistent/sh"}},
                                              [](Harness& h, std::unique_ptr<RawClient>&) {
                                                h.type("d");
                                                EXPECT_TRUE(
                                                    h.waitUntil([&] { return heardUnkey(h); }));
                                              }},
                                    UnkeyCase{"a fatal report",
                                              {},
                                              [](Harness& h, std::unique_ptr<RawClient>& c) {
                                                // An hour the clock refuses: error 5.
                                                h.type("t");
                                                ASSERT_TRUE(h.waitForTextAnywhere(
                                                    "Time HH:MM:SS (UTC): ? "))
                                                    << h.screenText();
                                                h.type("25:00:00");
                                                h.type(keys::kEnter);
                                                unkeyedWhileTheReportStands(h, *c, 5);
                                              }},
                                    UnkeyCase{"a full disk under the monitor trace",
                                              {},
                                              [](Harness& h, std::unique_ptr<RawClient>& c) {
                                                // Room for the monitor file's header alone: the
                                                // trace of the next command (the band edges read)
                                                // fails, and so does the report's unkey's own,
                                                // which goes out all the same.
                                                h.type("x");
                                                h.type("b");
                                                unkeyedWhileTheReportStands(h, *c, 61);
                                              },
                                              kMonitorHeaderBytes + 10},
                                    UnkeyCase{
                                        "leaving the program",
                                        {},
                                        [](Harness& h, std::unique_ptr<RawClient>&) {
                                          h.type(keys::kF9);
                                        }},
                                    UnkeyCase{"SIGTERM",
                                              {},
                                              [](Harness& h, std::unique_ptr<RawClient>&) {
                                                h.signalQuillon(SIGTERM);
                                                EXPECT_TRUE(h.waitForExit());
                                              }},
                                    UnkeyCase{
                                        "a stop asked for (SIGTSTP)",
                                        {},
                                        [](Harness& h, std::unique_ptr<RawClient>&) {
                                          // Unkeyed before it stops: stopped, it could do nothing.
                                          h.signalQuillon(SIGTSTP);
                                          EXPECT_TRUE(h.waitUntil([&] { return heardUnkey(h); }));
                                          h.signalQuillon(SIGCONT);
                                          EXPECT_TRUE(h.waitUntil([&] {
                                            return h.text(kStatusRow, 1, 80).find("TRANSMITTING") ==
                                                   std::string::npos;
                                          })) << h.screenText();
                                        }},
                                    UnkeyCase{"a crash",
                                              {},
                                              [](Harness& h, std::unique_ptr<RawClient>&) {
                                                h.signalQuillon(SIGSEGV);
                                                EXPECT_TRUE(h.waitForExit());
                                              }},
                                    UnkeyCase{"a lost terminal",
                                              {},
                                              [](Harness& h, std::unique_ptr<RawClient>&) {
                                                h.hangUpQuillon();
                                                EXPECT_TRUE(h.waitForExit());
                                              }}));

// A whole-line prompt serves no client, yet the transmitter does not stay keyed behind it: the
// keying client's leaving and the time limit unkey it while the operator types, the other
// requests wait, and the prompt, its typed text and its answer go on untouched.
class UnkeyingInAPrompt : public ::testing::TestWithParam<UnkeyCase> {};

TEST_P(UnkeyingInAPrompt, TheTransmitterIsUnkeyedWhileTheOperatorTypes) {
  const UnkeyCase& c = GetParam();
  Harness h;
  const int port = freeLoopbackPort();
  std::unique_ptr<RawClient> client;
  ASSERT_NO_FATAL_FAILURE(startKeyed(h, port, c, client));

  const std::string typed = "Input Frequency (mHZ): ? 14.2";
  h.type("f");
  ASSERT_TRUE(h.waitForText(23, 28, "Input Frequency (mHZ): ? ")) << h.screenText();
  h.type("14.2");
  ASSERT_TRUE(h.waitForText(23, 28, typed)) << h.screenText();
  // Anything sooner would not have met the prompt.
  ASSERT_FALSE(heardUnkey(h)) << "unkeyed before the prompt was typed";
  RawClient other(h, port);
  other.send("f\n");

  c.act(h, client);
  ASSERT_TRUE(h.waitForHeard(kUnkey)) << h.screenText();
  EXPECT_FALSE(simKeyed(h)) << h.simState();
  EXPECT_TRUE(h.waitUntil([&] {
    return h.text(kStatusRow, 1, 80).find("TRANSMITTING") == std::string::npos;
  })) << h.screenText();
  EXPECT_EQ(h.text(23, 28, static_cast<int>(typed.size()) + 1), typed + " ") << h.screenText();
  EXPECT_EQ(other.received(), "");

  h.type(keys::kEnter);
  EXPECT_TRUE(h.waitForHeard(screens::frequencySetFrame(0x94, 14'200'000))) << h.screenText();
  EXPECT_EQ(other.readUntil("\n"), "14200000\n");
}

INSTANTIATE_TEST_SUITE_P(
    FallingDue, UnkeyingInAPrompt,
    ::testing::Values(UnkeyCase{"the client disconnects",
                                {},
                                [](Harness&, std::unique_ptr<RawClient>& c) { c.reset(); }},
                      // More than are taken from a connection before some are answered.
                      UnkeyCase{"the client disconnects behind many requests",
                                {},
                                [](Harness&, std::unique_ptr<RawClient>& c) {
                                  std::string many;
                                  for (int i = 0; i < 200; ++i) many += "t\n";
                                  c->send(many);
                                  c.reset();
                                }},
                      // Long enough for the prompt to open and be typed into first.
                      UnkeyCase{"the transmit time limit",
                                {{"QUILLON_TX_LIMIT", "3"}},
                                [](Harness&, std::unique_ptr<RawClient>&) {}}));

// A client beyond the loopback interface, here from another address of this machine: the
// protocol has no authentication, so it keys only when the operator allows every client.
TEST(Transmitting, AClientBeyondTheLoopbackKeysOnlyWhenAllowed) {
  const std::optional<std::string> address = nonLoopbackIpv4();
  if (!address) GTEST_SKIP() << "this machine has no IPv4 address beyond the loopback";
  struct Case {
    const char* clients;
    const char* answer;
  };
  for (const Case& c : {Case{"loopback", "RPRT -19\n"}, Case{"any", "RPRT 0\n"}}) {
    SCOPED_TRACE(c.clients);
    Harness h;
    const int port = freePortOn(*address);
    const std::string listen = *address + ":" + std::to_string(port);
    ASSERT_NO_FATAL_FAILURE(
        startIc7300(h, port, {{"QUILLON_RIGCTLD", listen}, {"QUILLON_TX_CLIENTS", c.clients}}));
    RawClient client(h, port, *address);
    client.send("T VFOA 1\nt\n");
    EXPECT_EQ(client.readUntil("\n"), c.answer);
    const bool keys = c.answer == std::string("RPRT 0\n");
    EXPECT_EQ(client.readUntil("\n"), keys ? "1\n" : "0\n");
    EXPECT_EQ(simKeyed(h), keys) << h.simState();
    if (keys) {
      EXPECT_TRUE(h.waitForTextAnywhere("TRANSMITTING for " + *address + ":")) << h.screenText();
      client.send("T VFOA 0\n");
      EXPECT_EQ(client.readUntil("\n"), "RPRT 0\n");
      EXPECT_FALSE(simKeyed(h)) << h.simState();
    }
  }
}

// Hamlib's own client keys with CAT PTT as WSJT-X does, reads the state back, and its leaving
// unkeys the radio.
TEST(Transmitting, RigctlKeysWithCatPttAndItsLeavingUnkeys) {
  Harness h;
  const int port = freeLoopbackPort();
  ASSERT_NO_FATAL_FAILURE(startIc7300(h, port));
  {
    // The identity Hamlib's client reads: the IC-7300's model, CAT PTT.
    RawClient c(h, port);
    c.send("\\dump_state\n");
    const std::string state = c.readUntil("done\n");
    EXPECT_EQ(state.rfind("1\n3073\n", 0), 0u) << state;
    EXPECT_NE(state.find("\nptt_type=0x1\n"), std::string::npos) << state;
    c.send("\\dump_caps\n");
    const std::string caps = c.readUntil("RPRT 0\n");
    EXPECT_NE(caps.find("PTT type:\tRig capable\n"), std::string::npos) << caps;
  }
  RigctlResult r = runRigctl(h, port, {"T", "currVFO", "1", "t", "currVFO"});
  EXPECT_EQ(r.out, "1\n") << r.err;
  EXPECT_TRUE(h.waitForHeard("FEFE94E01C0001FD"));
  ASSERT_TRUE(h.waitForHeard(kUnkey));
  EXPECT_FALSE(simKeyed(h)) << h.simState();
}

// WSJT-X with "Mode: Data/Pkt" and "PTT method: CAT", through Hamlib's own binding: each band
// change sets PKTUSB with the passband unchanged and then the frequency, each transmission keys
// and unkeys, and a program that goes while it transmits leaves the radio unkeyed.
TEST(Transmitting, AHamlibClientDrivesTheDataModeSequenceAndLeavesWhileKeyed) {
  Harness h;
  const int port = freeLoopbackPort();
  ASSERT_NO_FATAL_FAILURE(startIc7300(h, port));
  const RigctlResult r = runHamlibPython(
      h, port,
      "import os, sys, Hamlib\n"
      "Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)\n"
      "rig = Hamlib.Rig(Hamlib.RIG_MODEL_NETRIGCTL)\n"
      "rig.set_conf('rig_pathname', '127.0.0.1:' + os.environ['HAMLIB_PORT'])\n"
      "rig.open()\n"
      "for hz in (7074000, 14074000):\n"
      "    rig.set_mode(Hamlib.RIG_MODE_PKTUSB, -1)  # passband unchanged\n"
      "    rig.set_freq(Hamlib.RIG_VFO_CURR, hz)\n"
      "    print(rig.error_status, int(rig.get_freq()), Hamlib.rig_strrmode(rig.get_mode()[0]))\n"
      "rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_ON)\n"
      "print(rig.error_status, rig.get_ptt(Hamlib.RIG_VFO_CURR))\n"
      "rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_OFF)\n"
      "print(rig.error_status, rig.get_ptt(Hamlib.RIG_VFO_CURR))\n"
      "rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_ON)\n"
      "print(rig.error_status)\n"
      "sys.stdout.flush()\n"
      "os._exit(0)\n");
  EXPECT_EQ(r.out, "0 7074000 PKTUSB\n0 14074000 PKTUSB\n0 1\n0 0\n0\n") << r.err;
  const std::string state = h.simState();
  EXPECT_NE(state.find(" mode=USB "), std::string::npos) << state;
  EXPECT_NE(state.find(" data=1 "), std::string::npos) << state;
  EXPECT_NE(state.find(" frequency=14.074000 "), std::string::npos) << state;
  // Keyed, unkeyed, keyed again, and unkeyed once the program has gone.
  for (const std::string_view frame :
       {"FEFE94E01C0001FD", "FEFE94E01C0000FD", "FEFE94E01C0001FD", "FEFE94E01C0000FD"}) {
    EXPECT_TRUE(h.waitForHeard(frame)) << frame;
  }
  EXPECT_TRUE(h.waitUntil([&] { return !simKeyed(h); })) << h.simState();
}

// On a bus where the radio's transceive reports meet the controller's frames, an unkey can be
// lost: neither acknowledged nor heard back, it is written again, whatever unkeyed it, and the
// program counts the transmitter off only once the radio took it. Each case loses the first
// unkey in a collision and ends with the radio unkeyed.
class LostUnkey : public ::testing::TestWithParam<UnkeyCase> {};

TEST_P(LostUnkey, IsSentAgainUntilTheRadioTakesIt) {
  const UnkeyCase& c = GetParam();
  Harness h;
  const int port = freeLoopbackPort();
  QuillonOptions o;
  o.env = c.env;
  o.env.push_back({"QUILLON_RADIO", "IC-7300"});
  o.env.push_back({"QUILLON_BAUD", "19200"});
  o.fileSizeLimit = c.fileSizeLimit;
  // Not --fast: a collision needs bytes that take time on the wire.
  ASSERT_NO_FATAL_FAILURE(
      startSharing(h, port, {"--model", "IC-7300", "--baud", "19200", "--log"}, std::move(o)));
  auto client = std::make_unique<RawClient>(h, port);
  client->send("T 1\n");
  ASSERT_EQ(client->readUntil("\n"), "RPRT 0\n");
  ASSERT_TRUE(simKeyed(h)) << h.simState();
  ASSERT_TRUE(h.waitForTextAnywhere("TRANSMITTING for 127.0.0.1:")) << h.screenText();
  const size_t collisions = h.collisions().size();
  ASSERT_EQ(h.sim("collide"), "ok");

  c.act(h, client);
  ASSERT_TRUE(h.waitForCollisions(collisions + 1)) << h.screenText();
  EXPECT_TRUE(h.waitForHeard(kUnkey)) << h.screenText();
  EXPECT_TRUE(h.waitUntil([&] { return !simKeyed(h); })) << h.simState();
}

INSTANTIATE_TEST_SUITE_P(
    EveryCause, LostUnkey,
    ::testing::Values(
        UnkeyCase{"the client disconnects",
                  {},
                  [](Harness& h, std::unique_ptr<RawClient>& c) {
                    c.reset();
                    EXPECT_TRUE(h.waitForText(kStatusRow, 1, "Rig sharing on 127.0.0.1:"));
                    // Off the screen only once the radio took it.
                    EXPECT_TRUE(h.waitUntil([&] {
                      return h.text(kStatusRow, 1, 80).find("TRANSMITTING") == std::string::npos;
                    })) << h.screenText();
                    EXPECT_FALSE(simKeyed(h)) << h.simState();
                  }},
        UnkeyCase{"the transmit time limit",
                  {{"QUILLON_TX_LIMIT", "1"}},
                  [](Harness& h, std::unique_ptr<RawClient>& c) {
                    EXPECT_TRUE(h.waitUntil([&] { return !simKeyed(h); })) << h.simState();
                    c->send("t\n");
                    EXPECT_EQ(c->readUntil("\n"), "0\n");
                  }},
        UnkeyCase{"the client's own T 0",
                  {},
                  [](Harness& h, std::unique_ptr<RawClient>& c) {
                    c->send("T 0\nt\n");
                    EXPECT_EQ(c->readUntil("RPRT 0\n0\n"), "RPRT 0\n0\n");
                    EXPECT_FALSE(simKeyed(h)) << h.simState();
                  }},
        UnkeyCase{"the client disconnects while the operator types",
                  {},
                  [](Harness& h, std::unique_ptr<RawClient>& c) {
                    h.type("f");
                    ASSERT_TRUE(h.waitForText(23, 28, "Input Frequency (mHZ): ? "))
                        << h.screenText();
                    c.reset();
                    EXPECT_TRUE(h.waitUntil([&] { return !simKeyed(h); })) << h.simState();
                    h.type(keys::kEnter);
                  }},
        UnkeyCase{"SIGTERM ends the program",
                  {},
                  [](Harness& h, std::unique_ptr<RawClient>&) {
                    h.signalQuillon(SIGTERM);
                    EXPECT_TRUE(h.waitForExit());
                  }},
        UnkeyCase{"a full disk under the monitor trace",
                  {},
                  [](Harness& h, std::unique_ptr<RawClient>&) {
                    h.type("x");
                    h.type("b");
                    ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
                    EXPECT_TRUE(h.waitUntil([&] { return !simKeyed(h); })) << h.simState();
                    h.type(keys::kEnter);
                    EXPECT_EQ(h.waitForExit(), 1) << h.screenText();
                  },
                  kMonitorHeaderBytes + 10}));

}  // namespace
}  // namespace e2e
