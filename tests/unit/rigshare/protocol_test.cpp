#include "rigshare/protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rigshare/commands.hpp"
#include "rigshare/line_reader.hpp"
#include "unit/rigshare/fake_rig_control.hpp"

namespace quillon {
namespace {

// Every command of a line carried out in turn, the answers joined as the client reads them.
std::string converse(FakeRigControl& rig, const std::string& line, bool* closed = nullptr) {
  std::string out;
  for (const RigRequest& r : parseRigLine(line)) {
    RigOutcome o = carryOut(r, rig);
    out += o.reply;
    // The flag is raised here but not lowered, so a caller that uses it again has to clear it
    // first, as the quit test does.
    if (closed) *closed = *closed || o.close;
  }
  return out;
}

struct Exchange {
  std::string_view request;
  const char* reply;
};

void PrintTo(const Exchange& e, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(e.request));
}

class RigProtocol : public ::testing::TestWithParam<Exchange> {};

TEST_P(RigProtocol, AnswersAsRigctldDoes) {
  FakeRigControl rig;
  EXPECT_EQ(converse(rig, std::string(GetParam().request)), GetParam().reply) << GetParam().request;
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, RigProtocol,
    ::testing::Values(
        // Short and long forms.
        Exchange{"f", "14074000\n"}, Exchange{"\\get_freq", "14074000\n"},
        Exchange{"m", "USB\n2400\n"}, Exchange{"v", "VFOA\n"}, Exchange{"t", "0\n"},
        Exchange{"s", "0\nVFOA\n"}, Exchange{"\\get_powerstat", "1\n"},
        Exchange{"\\chk_vfo", "1\n"}, Exchange{"_", "IC-735 through Quillon\n"},
        Exchange{"\\get_vfo_info VFOA", "14074000\nUSB\n2400\n0\n0\n"},
        Exchange{"F 7074000", "RPRT 0\n"}, Exchange{"\\set_freq 7074000.000000", "RPRT 0\n"},
        Exchange{"M LSB 0", "RPRT 0\n"}, Exchange{"M CW -1", "RPRT 0\n"},
        Exchange{"M USB 2700", "RPRT 0\n"}, Exchange{"V VFOB", "RPRT 0\n"},
        Exchange{"V currVFO", "RPRT 0\n"}, Exchange{"S 0 VFOA", "RPRT 0\n"},
        // Extended forms: the prefix also separates the lines.
        Exchange{"+f", "get_freq:\nFrequency: 14074000\nRPRT 0\n"},
        Exchange{";f", "get_freq:;Frequency: 14074000;RPRT 0\n"},
        Exchange{"|m", "get_mode:|Mode: USB|Passband: 2400|RPRT 0\n"},
        Exchange{"+F 14074000", "set_freq: 14074000\nRPRT 0\n"},
        Exchange{";M USB 0", "set_mode: USB 0;RPRT 0\n"}, Exchange{"+\\chk_vfo", "ChkVFO: 1\n"},
        Exchange{"+t", "get_ptt:\nPTT: 0\nRPRT 0\n"}, Exchange{"+T 1", "set_ptt: 1\nRPRT -11\n"},
        Exchange{"+s", "get_split_vfo:\nSplit: 0\nTX VFO: VFOA\nRPRT 0\n"},
        // Several commands on one line, with or without blanks between them.
        Exchange{"f m v", "14074000\nUSB\n2400\nVFOA\n"},
        Exchange{"fmv", "14074000\nUSB\n2400\nVFOA\n"},
        Exchange{"F 7000000 f", "RPRT 0\n7000000\n"},
        // A VFO named before the arguments, as clients in VFO mode send it.
        Exchange{"f VFOB", "7074000\n"}, Exchange{"f VFOA", "14074000\n"},
        Exchange{"f currVFO", "14074000\n"}, Exchange{"F VFOB 7100000 f VFOB", "RPRT 0\n7100000\n"},
        Exchange{"m VFOB", "USB\n2400\n"}, Exchange{"M VFOA CW 0", "RPRT 0\n"},
        Exchange{"+f VFOB", "get_freq: VFOB\nFrequency: 7074000\nRPRT 0\n"},
        Exchange{"\\get_vfo_info VFOB", "7074000\nUSB\n2400\n0\n0\n"}, Exchange{"t VFOA", "0\n"},
        Exchange{"s VFOA", "0\nVFOA\n"}, Exchange{"f VFOC", "RPRT -1\n"},
        Exchange{"\\set_vfo_opt 1", "RPRT 0\n"},
        // Data modes are the voice modes on radios without one.
        Exchange{"M PKTUSB -1", "RPRT 0\n"}, Exchange{"M PKTLSB 0", "RPRT 0\n"},
        Exchange{"M PKTFM 0", "RPRT 0\n"}, Exchange{"M RTTYR 0", "RPRT -9\n"},
        // Refusals and errors.
        Exchange{"T 1", "RPRT -11\n"}, Exchange{"T 0", "RPRT -11\n"},
        Exchange{"S 1 VFOB", "RPRT -11\n"}, Exchange{"F 40000000", "RPRT -9\n"},
        Exchange{"F abc", "RPRT -1\n"}, Exchange{"F 1e999", "RPRT -1\n"},
        Exchange{"F nan", "RPRT -1\n"}, Exchange{"F -5", "RPRT -1\n"}, Exchange{"F", "RPRT -1\n"},
        Exchange{"M USB", "RPRT -1\n"}, Exchange{"M WFM 0", "RPRT -9\n"},
        Exchange{"M USB x", "RPRT -1\n"}, Exchange{"M USB -2", "RPRT -1\n"},
        Exchange{"V VFOC", "RPRT -1\n"}, Exchange{"M XYZ 0", "RPRT -1\n"},
        Exchange{"Z", "RPRT -4\n"}, Exchange{"\\set_level AF 0.5", "RPRT -4\n"},
        // An unknown command ends the line: its arguments are not taken for commands.
        Exchange{"f Z f", "14074000\nRPRT -4\n"}, Exchange{"+", "RPRT -1\n"}, Exchange{"", ""},
        // Only the protocol's names are commands: no other byte stands for one.
        Exchange{std::string_view("\0", 1), "RPRT -4\n"},
        Exchange{std::string_view("f\0", 2), "14074000\nRPRT -4\n"}, Exchange{"\x88", "RPRT -4\n"},
        Exchange{"\\", "RPRT -4\n"}, Exchange{"   ", ""}));

// What the program does not know and the radio did not answer is rigctld's time-out.
TEST(RigProtocol, AReadTheRadioDidNotAnswerIsItsTimeOut) {
  const Exchange cases[] = {
      {"f", "RPRT -5\n"},
      {"m", "RPRT -5\n"},
      {"+f", "get_freq:\nRPRT -5\n"},
      {"+m", "get_mode:\nRPRT -5\n"},
      {"f VFOB", "RPRT -5\n"},
      {"\\get_vfo_info VFOA", "RPRT -5\n"},
      {"v", "VFOA\n"},
  };
  for (const Exchange& c : cases) {
    FakeRigControl rig;
    rig.silent = true;
    EXPECT_EQ(converse(rig, std::string(c.request)), c.reply) << c.request;
  }
}

TEST(RigProtocol, SetsReachTheControlOperations) {
  FakeRigControl rig;
  converse(rig, "F 7074000.4 M CW 0 V VFOB V MEM");
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"F 7074000", "M 3", "V 1", "V 2"}));
  EXPECT_EQ(converse(rig, "f VFOA m v"), "7074000\nCW\n500\nMEM\n");
}

// The radio serves only the VFO in use: another one is switched to and back, and the one in use
// is left alone.
TEST(RigProtocol, ARequestForAnotherVfoSwitchesToItAndBack) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"f VFOB", {"V 1", "V 0"}},
      {"F VFOB 7100000", {"V 1", "F 7100000", "V 0"}},
      {"M VFOB PKTUSB -1", {"V 1", "M 1", "V 0"}},
      {"f MEM", {"V 2", "V 0"}},
      {"f VFOA", {}},
      {"F VFOA 7100000", {"F 7100000"}},
      {"M VFOB WFM 0", {}},
  };
  for (const auto& [request, calls] : cases) {
    FakeRigControl rig;
    converse(rig, request);
    EXPECT_EQ(rig.calls, calls) << request;
    EXPECT_EQ(rig.current, RigVfo::kA) << request;
  }
}

TEST(RigProtocol, EveryByteThatNamesNoCommandIsAnUnknownCommand) {
  const std::string names = "fFmMvVtTsS_1qQ";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (names.find(c) != std::string::npos) continue;
    FakeRigControl rig;
    const std::string request(1, c);
    const std::vector<RigRequest> parsed = parseRigLine(request);
    // Blanks separate commands and a prefix wants a command after it.
    if (parsed.empty() || parsed[0].form != RigForm::kPlain) continue;
    EXPECT_EQ(converse(rig, request), "RPRT -4\n") << "byte " << b;
    EXPECT_TRUE(rig.calls.empty()) << "byte " << b;
  }
}

TEST(RigProtocol, RefusedArgumentsSendNothing) {
  FakeRigControl rig;
  converse(rig, "M XYZ 0 ");
  converse(rig, "V VFOC");
  // The text begins with a valid 0, so a conversion that stopped at the x would accept it. The
  // argument has to be a number as a whole.
  converse(rig, "F 0x");
  EXPECT_TRUE(rig.calls.empty());
}

TEST(RigProtocol, QuitAnswersAndCloses) {
  FakeRigControl rig;
  bool closed = false;
  EXPECT_EQ(converse(rig, "q", &closed), "RPRT 0\n");
  EXPECT_TRUE(closed);
  closed = false;
  converse(rig, "f", &closed);
  EXPECT_FALSE(closed);
}

TEST(RigProtocol, ModeTextsOfTheRadiosMapToHamlibModes) {
  // Blanks around and between the letters do not count, and -N marks the narrow filter, which
  // halves the passband here: FM goes from 15000 to 7500 and CW from 500 to 250. A text that names
  // no mode gives an empty name and 0.
  const std::pair<const char*, RigMode> cases[] = {
      {" LSB ", {"LSB", 2400}},
      {" A M ", {"AM", 6000}},
      {" C W ", {"CW", 500}},
      {" RTTY", {"RTTY", 2400}},
      {" F M ", {"FM", 15000}},
      {"FM-N", {"FM", 7500}},
      {" C W-N", {"CW", 250}},
      {"SSB(R7000)", {"USB", 2400}},
      {"USB", {"USB", 2400}},
      {"------", {"", 0}},
      {"", {"", 0}},
      {"  ", {"", 0}},
  };
  for (const auto& [text, mode] : cases) {
    const RigMode m = rigModeOf(text);
    EXPECT_EQ(m.name, mode.name) << text;
    EXPECT_EQ(m.passbandHz, mode.passbandHz) << text;
  }
}

TEST(RigProtocol, ModeFramesGiveTheModeAlsoWhereTheShownTextNamesNone) {
  // The frames are hex text with the last byte first, so they read from the right: in
  // 020304E01CFEFE the preamble FE FE and two address bytes come first, then command 04, mode 03
  // and filter 02. Mode bytes 09 and 0A, or a frame without a mode byte, give no mode.
  const std::pair<const char*, RigMode> cases[] = {
      {"0104E01CFEFE", {"USB", 2400}},    // mode byte alone
      {"010104E01CFEFE", {"USB", 2400}},  // with the normal filter byte
      {"020304E01CFEFE", {"CW", 250}},    // narrow
      {"000504E008FEFE", {"USB", 2400}},  // the IC-R7000's SSB
      {"0006E01CFEFE", {"LSB", 2400}},    // the echo of a mode set
      {"0904E01CFEFE", {"", 0}},         {"0A04E01CFEFE", {"", 0}},
      {"04E01CFEFE", {"", 0}},           {"", {"", 0}},
  };
  for (const auto& [text, mode] : cases) {
    const RigMode m = rigModeOfReport(text);
    EXPECT_EQ(m.name, mode.name) << text;
    EXPECT_EQ(m.passbandHz, mode.passbandHz) << text;
  }
}

TEST(RigProtocol, ModesBeyondTheSixAreNamedAsHamlibNamesThemForTheRadioThatHasThem) {
  const RadioModel& ic7610 = *findModelByName("IC-7610");
  const RadioModel& ic9700 = *findModelByName("IC-9700");
  const struct {
    const RadioModel& radio;
    const char* text;
    RigMode mode;
  } cases[] = {
      {ic7610, "010704E098FEFE", {"CWR", 500}},
      {ic7610, "020804E098FEFE", {"RTTYR", 1200}},
      {ic7610, "011204E098FEFE", {"PSK", 2400}},
      {ic7610, "011304E098FEFE", {"PSKR", 2400}},
      {ic9700, "011704E0A2FEFE", {"D-STAR", 6000}},
      // A code the radio does not have stays unnamed.
      {ic9700, "011204E0A2FEFE", {"", 0}},
  };
  for (const auto& c : cases) {
    const RigMode m = rigModeOfReport(c.text, c.radio.modes);
    EXPECT_EQ(m.name, c.mode.name) << c.text;
    EXPECT_EQ(m.passbandHz, c.mode.passbandHz) << c.text;
  }
  // Without the record, as before: only the six.
  EXPECT_EQ(rigModeOfReport("010704E098FEFE").name, "");
}

// The layout Hamlib 4.5's network client reads: protocol 1, the model, the ranges each list
// ended by a line of zeros, and key=value lines up to "done".
TEST(RigProtocol, DumpStateHasTheProtocolOneLayout) {
  FakeRigControl rig;
  const std::string s = converse(rig, "\\dump_state");
  EXPECT_EQ(s.substr(0, 7), "1\n3019\n");
  EXPECT_NE(s.find("\n100000.000000 30000000.000000 0x3f -1 -1 0x10000003 0x1\n0 0 0 0 0 0 0\n"),
            std::string::npos);
  EXPECT_NE(s.find("\nrig_model=3019\n"), std::string::npos);
  EXPECT_NE(s.find("\nptt_type=0x0\n"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 6), "\ndone\n");
  EXPECT_EQ(s.find("RPRT"), std::string::npos);

  rig.id.hamlibModel = 3040;
  rig.id.transmits = false;
  const std::string r = converse(rig, "\\dump_state");
  // A receiver has no transmit range: its list is only the line of zeros.
  EXPECT_NE(r.find("0x1\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n"), std::string::npos);
}

// A radio of several ranges, more modes and PTT over CI-V, as the model's record has them.
TEST(RigProtocol, DumpStateAndCapsDescribeTheModelsRecord) {
  FakeRigControl rig;
  rig.id = RigIdentity{3081,
                       "IC-9700",
                       {{144'000'000, 148'000'000}, {430'000'000, 450'000'000}},
                       {{"USB", 1}, {"CW", 3}, {"CWR", 7}, {"D-STAR", 0x17}},
                       1,
                       99,
                       true,
                       true};
  const std::string s = converse(rig, "\\dump_state");
  EXPECT_NE(
      s.find("\n3081\n0\n144000000.000000 148000000.000000 0x1000086 -1 -1 0x10000003 0x1\n"
             "430000000.000000 450000000.000000 0x1000086 -1 -1 0x10000003 0x1\n0 0 0 0 0 0 0\n"),
      std::string::npos)
      << s;
  EXPECT_NE(s.find("\n0x80 500\n"), std::string::npos) << s;
  EXPECT_NE(s.find("\nptt_type=0x1\n"), std::string::npos);
  const std::string c = converse(rig, "\\dump_caps");
  EXPECT_NE(c.find("PTT type:\tRig capable\n"), std::string::npos) << c;
  EXPECT_NE(c.find("Mode list: USB CW CWR D-STAR \n"), std::string::npos) << c;
  EXPECT_NE(c.find("Memories:\n\t1..99:"), std::string::npos) << c;
  EXPECT_NE(c.find("RX ranges #2:\n\t430000000 Hz - 450000000 Hz\n"), std::string::npos) << c;
  EXPECT_NE(c.find("Can set PTT:\tY\n"), std::string::npos);
  EXPECT_EQ(converse(rig, "M CWR 0 M RTTY 0 M PKTUSB -1"), "RPRT 0\nRPRT -9\nRPRT 0\n");
  // Without a data mode a data mode is the voice mode; with one, the voice mode with data on.
  EXPECT_EQ(rig.calls.back(), "M 1");
  rig.id.dataMode = true;
  converse(rig, "M PKTUSB -1");
  EXPECT_EQ(rig.calls.back(), "M 1 data");
  EXPECT_NE(converse(rig, "\\dump_state").find(" 0x1001c86 -1 -1 "), std::string::npos);
}

// Only a radio with PTT over CI-V is keyed, and only by a client that may: the others are told
// rigctld's "not permitted"; unkeying is always allowed.
TEST(RigProtocol, PttGoesOnlyToARadioWithCatPttFromAClientThatMay) {
  FakeRigControl rig;
  EXPECT_EQ(converse(rig, "T 1"), "RPRT -11\n");
  EXPECT_EQ(converse(rig, "t"), "0\n");
  rig.id.catPtt = true;
  const RigClient far{"192.0.2.7:4000", false}, near{"127.0.0.1:5000", true};
  auto with = [&rig](const std::string& line, const RigClient& who) {
    std::string out;
    for (const RigRequest& r : parseRigLine(line)) out += carryOut(r, rig, who).reply;
    return out;
  };
  EXPECT_EQ(with("T 1", far), "RPRT -19\n");
  EXPECT_EQ(with("T VFOA 3", near), "RPRT 0\n");
  EXPECT_EQ(with("t", far), "1\n");
  EXPECT_EQ(with("T 0", far), "RPRT 0\n");
  EXPECT_EQ(with("T 4", near), "RPRT -1\n");
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"T 1 127.0.0.1:5000", "T 0 192.0.2.7:4000"}));
}

TEST(RigProtocol, DumpCapsEndsWithItsReport) {
  FakeRigControl rig;
  const std::string s = converse(rig, "\\dump_caps");
  // rfind with position 0 can match only at the very start, so this tests for a prefix without
  // searching the rest of the dump.
  EXPECT_EQ(s.rfind("Caps dump for model: 3019\nModel name:\tIC-735\n", 0), 0u);
  EXPECT_NE(s.find("Can set PTT:\tN\n"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 7), "RPRT 0\n");
}

TEST(RigLineReader, CutsLinesAcrossReads) {
  RigLineReader in;
  in.add("f\nF 70");
  ASSERT_TRUE(in.hasLine());
  EXPECT_EQ(in.take().text, "f");
  EXPECT_FALSE(in.hasLine());
  in.add("74000\r\n\n");
  EXPECT_EQ(in.take().text, "F 7074000");
  EXPECT_EQ(in.take().text, "");
  EXPECT_FALSE(in.hasLine());
}

// A client's bytes, each piece one read, and all that is answered to them: what rigctld answers
// the same bytes, with the fake radio's values. CR and LF each end a request, CR LF is one end,
// and a line with nothing on it has no answer.
struct LineEnds {
  std::vector<std::string_view> reads;
  const char* replies;
};

void PrintTo(const LineEnds& e, std::ostream* os) {
  for (std::string_view r : e.reads) *os << ::testing::PrintToString(std::string(r)) << " ";
}

class RigLineEnds : public ::testing::TestWithParam<LineEnds> {};

TEST_P(RigLineEnds, EndRequestsAsRigctldDoes) {
  FakeRigControl rig;
  RigLineReader in;
  std::string out;
  bool closed = false;
  for (std::string_view bytes : GetParam().reads) {
    in.add(bytes);
    while (in.hasLine() && !closed) out += converse(rig, in.take().text, &closed);
  }
  EXPECT_EQ(out, GetParam().replies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RigLineEnds,
    ::testing::Values(
        LineEnds{{"f\r"}, "14074000\n"}, LineEnds{{"f\rm\r"}, "14074000\nUSB\n2400\n"},
        LineEnds{{"\\get_freq\r"}, "14074000\n"}, LineEnds{{"F 7074000\rf\r"}, "RPRT 0\n7074000\n"},
        LineEnds{{"f\r\n"}, "14074000\n"}, LineEnds{{"f\n\r"}, "14074000\n"},
        LineEnds{{"f\r\r\rm\r"}, "14074000\nUSB\n2400\n"},
        LineEnds{{"f\r\nm\r\n"}, "14074000\nUSB\n2400\n"},
        LineEnds{{"f\n\nm\n"}, "14074000\nUSB\n2400\n"}, LineEnds{{"\r\n\r\n\n\r\r"}, ""},
        LineEnds{{"m\r\r\n"}, "USB\n2400\n"}, LineEnds{{"f \r"}, "14074000\n"},
        LineEnds{{"+f\r"}, "get_freq:\nFrequency: 14074000\nRPRT 0\n"},
        LineEnds{{";f\r"}, "get_freq:;Frequency: 14074000;RPRT 0\n"},
        LineEnds{{"+\\get_freq\r"}, "get_freq:\nFrequency: 14074000\nRPRT 0\n"},
        LineEnds{{"\\set_freq 7074000\r\\get_freq\r\n"}, "RPRT 0\n7074000\n"},
        LineEnds{{"f\rq\rf\r"}, "14074000\nRPRT 0\n"},
        // A line end split between two reads is still one.
        LineEnds{{"f\r", "\nm\r", "\n"}, "14074000\nUSB\n2400\n"},
        LineEnds{{"f", "\r", "m", "\r"}, "14074000\nUSB\n2400\n"}));

// The LF of a CR LF makes no empty line of its own, even in the next read: an empty line would
// count as a request and take a place in the queue.
TEST(RigLineReader, TakesCrLfAsOneLineEndEvenAcrossReads) {
  RigLineReader in;
  in.add("f\r");
  EXPECT_EQ(in.take().text, "f");
  in.add("\nm\r\r\n");
  EXPECT_EQ(in.take().text, "m");
  EXPECT_EQ(in.take().text, "");
  EXPECT_FALSE(in.hasLine());
}

TEST(RigLineReader, AnOverlongLineIsReportedOnceAndItsRestDropped) {
  RigLineReader in;
  in.add(std::string(kRigLineMax, 'f') + "\n");
  EXPECT_FALSE(in.take().tooLong);  // exactly the limit is a line
  in.add(std::string(kRigLineMax + 1, 'f'));
  in.add(std::string(10000, 'm'));
  in.add("v\nf\n");
  const RigLine l = in.take();
  EXPECT_TRUE(l.tooLong);
  EXPECT_TRUE(l.text.empty());
  EXPECT_EQ(in.take().text, "f");
  EXPECT_FALSE(in.hasLine());
  // A CR ends what is dropped as an LF does, and the LF of its CR LF makes no line of its own.
  in.add(std::string(kRigLineMax, 'f') + "\r\n" + std::string(kRigLineMax + 1, 'm') + "\r");
  EXPECT_FALSE(in.take().tooLong);
  EXPECT_TRUE(in.take().tooLong);
  in.add("\nv\r");
  EXPECT_EQ(in.take().text, "v");
  EXPECT_FALSE(in.hasLine());
}

TEST(RigLineReader, StopsAskingForInputWhileLinesPileUp) {
  RigLineReader in;
  std::string many;
  // Fills the queue to exactly its limit, which is already enough to stop input. Taking a single
  // line makes room again.
  for (size_t i = 0; i < RigLineReader::kQueuedLinesMax; ++i) many += "f\n";
  in.add(many);
  EXPECT_FALSE(in.wantsInput());
  in.take();
  EXPECT_TRUE(in.wantsInput());
}

}  // namespace
}  // namespace quillon
