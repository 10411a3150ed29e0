/*
 * Pins the bytes of outgoing radio frames and the recognition and decoding of received ones. A
 * received frame is handled as text: its bytes in hex, last byte first and without the closing FD,
 * so the data leads with its highest digits and the FE FE preamble comes last. The tests turn
 * frames into this text, classify it against signatures built for one radio address, and decode
 * values from fixed places at its front. The address also sets the width of a frequency, four
 * bytes for 0x04 and five for 0x1C.
 */
#include "radiolink/frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "unit/radiolink/radiolink_helpers.hpp"

namespace quillon::civ {
namespace {

using test::bytes;
using test::receivedTextOf;

// What the senders add before encoding, so that a value like 145.5 is not cut one hertz low.
constexpr double kNudge = 0.0000003;

// bcdByte(45) is 0x45, so printing the byte in hex gives back the decimal digits.
TEST(BcdByte, EveryValueReadsAsItsDecimalDigitsInHex) {
  for (int v = 0; v < 100; ++v) {
    const std::string decimal = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
    EXPECT_EQ(hexByte(bcdByte(v)), decimal) << v;
  }
}

TEST(BcdByte, OutOfRangeKeepsTheTwoLowestDigits) {
  EXPECT_EQ(bcdByte(112), 0x12);
  EXPECT_EQ(bcdByte(-7), 0x07);
  // The smallest int ends in 48 and has no positive counterpart, so negating it before taking the
  // last two digits would overflow.
  EXPECT_EQ(bcdByte(std::numeric_limits<int>::min()), 0x48);
}

TEST(Frames, FrameLayoutAndForwardText) {
  EXPECT_EQ(forwardText(buildFrame(0x1C, kCmdReadFrequency, {})), "FEFE1CE003FD");
  EXPECT_EQ(forwardText(buildFrame(0x04, kCmdReadFrequency, {})), "FEFE04E003FD");
  const std::vector<uint8_t> data = frequencyData(145.5 + kNudge, 0x1C);
  // 145.5 MHz is 0145500000 Hz in ten digits, and the pairs go out lowest first: 00 00 50 45 01.
  EXPECT_EQ(forwardText(buildFrame(0x1C, kCmdSetFrequency, data)), "FEFE1CE0050000504501FD");
  EXPECT_EQ(hexByte(0x04), "04");
  EXPECT_EQ(hexByte(0xAF), "AF");
}

struct FrequencyCase {
  double mhz;
  uint8_t address;
  std::vector<uint8_t> data;
};

// Digits that do not fit are dropped from the left: 12345678912 Hz keeps 2345678912 and goes out
// as 12 89 67 45 23.
TEST(Frames, FrequencyData) {
  const FrequencyCase cases[] = {
      {145.5 + kNudge, 0x1C, bytes({0x00, 0x00, 0x50, 0x45, 0x01})},
      {14.2 + kNudge, 0x04, bytes({0x00, 0x00, 0x20, 0x14})},
      // The hundreds digit does not fit in the 4-byte form.
      {144.0 + kNudge, 0x04, bytes({0x00, 0x00, 0x00, 0x44})},
      {0.0, 0x1C, bytes({0, 0, 0, 0, 0})},
      // Whole hertz rounded down.
      {7.0999999, 0x1C, bytes({0x99, 0x99, 0x09, 0x07, 0x00})},
      // Wider than the field: the rightmost ten digits.
      {12345.6789125, 0x1C, bytes({0x12, 0x89, 0x67, 0x45, 0x23})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frequencyData(c.mhz, c.address), c.data) << c.mhz << " @" << int(c.address);
  }
}

// Converting NaN, infinity or a number too large for the type to an integer is undefined in C++,
// so such values need handling before the cast. Just the length is fixed here, because it sets
// where the closing byte of the frame falls.
TEST(Frames, FrequencyDataOfUnusableValuesStillHasItsLength) {
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e300}) {
    EXPECT_EQ(frequencyData(v, 0x1C).size(), 5u) << v;
    EXPECT_EQ(frequencyData(v, 0x04).size(), 4u) << v;
  }
}

// Six digits count steps of 100 Hz, lowest pair first: 1.25 MHz is 012500, sent as 00 25 01. For
// -0.6 the nudged value is -5999.997 steps, which rounds down to -6000 and is sent as 00 60 00.
TEST(Frames, OffsetData) {
  using Data = std::array<uint8_t, 3>;
  EXPECT_EQ(offsetData(1.25 + kNudge), (Data{0x00, 0x25, 0x01}));
  EXPECT_EQ(offsetData(0 + kNudge), (Data{0x00, 0x00, 0x00}));
  // Rounded toward minus infinity, then the sign dropped: the magnitude rounded up.
  EXPECT_EQ(offsetData(-0.6 + kNudge), (Data{0x00, 0x60, 0x00}));
  EXPECT_EQ(offsetData(99.9999 + kNudge), (Data{0x99, 0x99, 0x99}));
}

// Channels up to 99 take one byte, those from 100 on two with the hundreds first, the reverse of
// the order used for frequencies: 199 is 01 99.
TEST(Frames, ChannelData) {
  using Data = std::vector<uint8_t>;
  const std::pair<int, Data> cases[] = {
      {1, {0x01}},  {9, {0x09}},         {10, {0x10}},        {12, {0x12}},
      {99, {0x99}}, {100, {0x01, 0x00}}, {101, {0x01, 0x01}}, {199, {0x01, 0x99}},
  };
  for (const auto& [channel, data] : cases) EXPECT_EQ(channelData(channel), data) << channel;
}

TEST(Frames, ReceivedTextOfAFrameIsWhatHearingItGives) {
  const std::vector<uint8_t> frame = {0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00,
                                      0x40, 0x07, 0x14, 0x00, 0xFD};
  EXPECT_EQ(civ::receivedTextOf(frame), "001407400005E094FEFE");
  // Both names are qualified because the plain one means the test helper here. Other tests build
  // their texts with that helper, so it must agree with the real conversion.
  EXPECT_EQ(civ::receivedTextOf(frame), test::receivedTextOf(frame));
}

// Each signature is the head of a frame read backwards: 031CE0FE is FE, to E0, from 1C, command
// 03. Those ending in FEFE are echoes of our own commands, sent from E0 to the radio.
TEST(Signatures, ElevenTextsInOrder) {
  const ReplySignatures expected = {"001C00FE",   "031CE0FE",   "011C00FE", "041CE0FE",
                                    "FB1CE0FE",   "FA1CE0FE",   "021CE0FE", "05E01CFEFE",
                                    "06E01CFEFE", "07E01CFEFE", "0C1CE0FE"};
  EXPECT_EQ(buildReplySignatures(0x1C), expected);
  EXPECT_EQ(buildReplySignatures(0x04)[1], "0304E0FE");
}

struct DecodeCase {
  const char* what;
  uint8_t address;
  std::vector<uint8_t> frame;
  FrameKind kind;
};

// Direction, address and command must all fit: the echo of a read carries command 03, but from E0
// to the radio, and so matches nothing.
TEST(Classify, KindOfEachFrame) {
  const DecodeCase cases[] = {
      {"frequency reply", 0x04, bytes({0xFE, 0xFE, 0xE0, 0x04, 0x03, 0, 0, 0x20, 0x14, 0xFD}),
       FrameKind::kFrequency},
      {"transceive frequency", 0x1C,
       bytes({0xFE, 0xFE, 0x00, 0x1C, 0x00, 0, 0, 0x50, 0x45, 0x01, 0xFD}), FrameKind::kFrequency},
      {"own frequency-set echo", 0x1C,
       bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x05, 0, 0, 0x50, 0x45, 0x01, 0xFD}), FrameKind::kFrequency},
      {"mode reply", 0x1C, bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x04, 0x01, 0xFD}), FrameKind::kMode},
      {"transceive mode", 0x1C, bytes({0xFE, 0xFE, 0x00, 0x1C, 0x01, 0x03, 0xFD}),
       FrameKind::kMode},
      {"own mode-set echo", 0x1C, bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x06, 0x02, 0xFD}),
       FrameKind::kMode},
      {"ack", 0x1C, bytes({0xFE, 0xFE, 0xE0, 0x1C, 0xFB, 0xFD}), FrameKind::kAck},
      {"nak", 0x1C, bytes({0xFE, 0xFE, 0xE0, 0x1C, 0xFA, 0xFD}), FrameKind::kNak},
      {"band edges", 0x1C,
       bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x02, 0, 0, 0x80, 0x01, 0, 0x2D, 0, 0, 0, 0x30, 0x00, 0xFD}),
       FrameKind::kBandEdges},
      {"VFO echo", 0x1C, bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x07, 0x01, 0xFD}), FrameKind::kVfo},
      {"VFO-mode echo", 0x1C, bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x07, 0xFD}), FrameKind::kVfo},
      {"offset reply", 0x1C, bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x0C, 0x00, 0x60, 0x00, 0xFD}),
       FrameKind::kOffset},
      {"echo of a read", 0x1C, bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x03, 0xFD}), FrameKind::kNone},
      {"echo of memory write", 0x1C, bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x09, 0xFD}), FrameKind::kNone},
      {"another radio's reply", 0x1C,
       bytes({0xFE, 0xFE, 0xE0, 0x1A, 0x03, 0, 0, 0x50, 0x45, 0x01, 0xFD}), FrameKind::kNone},
      {"empty frame", 0x1C, {}, FrameKind::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify(receivedTextOf(c.frame), buildReplySignatures(c.address)), c.kind) << c.what;
  }
}

// The two frames differ in the sender's byte alone, so crossing them with both signature sets
// shows that the address decides.
TEST(Classify, FollowsTheAddressTheSignaturesWereBuiltFor) {
  const std::string from1A =
      receivedTextOf(bytes({0xFE, 0xFE, 0xE0, 0x1A, 0x03, 0, 0, 0x50, 0x45, 0x01, 0xFD}));
  const std::string from1C =
      receivedTextOf(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0, 0, 0x50, 0x45, 0x01, 0xFD}));
  const ReplySignatures for1C = buildReplySignatures(0x1C);
  const ReplySignatures for1A = buildReplySignatures(0x1A);
  EXPECT_EQ(classify(from1A, for1C), FrameKind::kNone);
  EXPECT_EQ(classify(from1C, for1C), FrameKind::kFrequency);
  EXPECT_EQ(classify(from1A, for1A), FrameKind::kFrequency);
  EXPECT_EQ(classify(from1C, for1A), FrameKind::kNone);
}

// std::string::find finds an empty string at the start of any text, so empty signatures must be
// passed over or every text would look recognised.
TEST(Classify, EmptySignaturesRecogniseNothing) {
  EXPECT_EQ(classify("0145500000031CE0FEFE", ReplySignatures{}), FrameKind::kNone);
}

// For 0x04 the first eight digits are the hertz, 14200000 for 14.2 MHz; for 0x1C it is the first
// ten.
TEST(Decode, FrequencyReplies) {
  const std::string text14 =
      receivedTextOf(bytes({0xFE, 0xFE, 0xE0, 0x04, 0x03, 0, 0, 0x20, 0x14, 0xFD}));
  EXPECT_EQ(text14, "142000000304E0FEFE");
  EXPECT_DOUBLE_EQ(decodeFrequency(text14, 0x04).value(), 14.2);

  const std::string text145 =
      receivedTextOf(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0, 0, 0x50, 0x45, 0x01, 0xFD}));
  EXPECT_EQ(text145, "0145500000031CE0FEFE");
  EXPECT_DOUBLE_EQ(decodeFrequency(text145, 0x1C).value(), 145.5);

  const std::string none =
      receivedTextOf(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}));
  // Recognition goes by address and command, not by the data, so a field of all F is still a
  // frequency frame and decoding is what finds no value in it.
  EXPECT_EQ(classify(none, buildReplySignatures(0x1C)), FrameKind::kFrequency);
  EXPECT_EQ(decodeFrequency(none, 0x1C), std::nullopt);
}

// The lower edge is sent first, so the reversed text starts with the upper one: 0030000000, the
// separator 2D, then 0001800000, giving 30 and 1.8 MHz.
TEST(Decode, BandEdges) {
  const std::string text = "00300000002D0001800000021CE0FEFE";
  EXPECT_EQ(receivedTextOf(bytes({0xFE, 0xFE, 0xE0, 0x1C, 0x02, 0, 0, 0x80, 0x01, 0, 0x2D, 0, 0, 0,
                                  0x30, 0x00, 0xFD})),
            text);
  const auto edges = decodeBandEdges(text, 0x1C);
  ASSERT_TRUE(edges);
  EXPECT_DOUBLE_EQ(edges->upper, 30.0);
  EXPECT_DOUBLE_EQ(edges->lower, 1.8);

  // Four-byte fields: upper 1..8, separator, lower 11..18.
  const auto short4 = decodeBandEdges("300000002D01800000", 0x04);
  ASSERT_TRUE(short4);
  EXPECT_DOUBLE_EQ(short4->upper, 30.0);
  EXPECT_DOUBLE_EQ(short4->lower, 1.8);

  EXPECT_EQ(decodeBandEdges("FFFFFFFFFF2DFFFFFFFFFF021CE0FEFE", 0x1C), std::nullopt);
}

// The first six digits count steps of 100 Hz: 006000 is 0.6 MHz.
TEST(Decode, Offset) {
  EXPECT_DOUBLE_EQ(decodeOffset("0060000C1CE0FEFE").value(), 0.6);
  EXPECT_DOUBLE_EQ(decodeOffset("0125000C1CE0FEFE").value(), 1.25);
  EXPECT_EQ(decodeOffset("FFFFFF0C1CE0FEFE"), std::nullopt);
}

// The data byte leads the reversed text, and 00 there reads as A.
TEST(Decode, Vfo) {
  EXPECT_EQ(decodeVfo(receivedTextOf(bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x07, 0x00, 0xFD}))), 'A');
  EXPECT_EQ(decodeVfo(receivedTextOf(bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x07, 0x01, 0xFD}))), 'B');
  // Without data the command byte comes first: "07" is not "00".
  EXPECT_EQ(decodeVfo(receivedTextOf(bytes({0xFE, 0xFE, 0x1C, 0xE0, 0x07, 0xFD}))), 'B');
}

TEST(Decode, ShortAndDamagedTextsReadMissingAndForeignCharactersAsZero) {
  EXPECT_DOUBLE_EQ(decodeFrequency("", 0x1C).value(), 0);
  EXPECT_DOUBLE_EQ(decodeFrequency("14", 0x1C).value(), 1400);  // "14" then eight missing zeros
  EXPECT_DOUBLE_EQ(decodeFrequency("01A5500000", 0x1C).value(), 105.5);
  // A single F is a foreign character and reads as zero, unlike a field made up of F throughout,
  // which has no value.
  EXPECT_EQ(decodeFrequency("F", 0x1C).value(), 0);
  EXPECT_DOUBLE_EQ(decodeOffset("1").value(), 10);
  const auto edges = decodeBandEdges("3", 0x1C);
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->lower, 0);
  // A 3 followed by nine missing zeros is 3000000000 Hz; the lower edge lies wholly past the end
  // of the text and reads as zero.
  EXPECT_DOUBLE_EQ(edges->upper, 3000);
  EXPECT_EQ(decodeVfo(""), 'B');
}

TEST(Decode, RandomTextsNeverFail) {
  std::mt19937 rng(12345);
  // F fills three of the 18 places, which makes runs of F, the mark of a field without a value,
  // more frequent.
  const std::string alphabet = "0123456789ABCDEFFF";
  const ReplySignatures sig = buildReplySignatures(0x1C);
  for (int i = 0; i < 5000; ++i) {
    std::string text(rng() % 40, ' ');
    for (char& ch : text) {
      ch = (i % 3 == 0) ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    }
    // The result does not matter, just that the call returns.
    classify(text, sig);
    for (uint8_t a : {0x04, 0x1C}) {
      if (auto f = decodeFrequency(text, a)) {
        // Ten digits of hertz end at 9999.999999 MHz, and six digits of 100 Hz steps at 99.9999
        // MHz, which gives the bounds here and below.
        EXPECT_LT(*f, 10000.0);
      }
      if (auto e = decodeBandEdges(text, a)) {
        EXPECT_LT(e->lower, 10000.0);
        EXPECT_LT(e->upper, 10000.0);
      }
    }
    if (auto o = decodeOffset(text)) {
      EXPECT_LT(*o, 100.0);
    }
    const char vfo = decodeVfo(text);
    EXPECT_TRUE(vfo == 'A' || vfo == 'B');
  }
}

}  // namespace
}  // namespace quillon::civ
