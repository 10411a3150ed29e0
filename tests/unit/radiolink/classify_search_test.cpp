// Recognition looks for the signatures only where an "FE" ends one. It must find exactly what
// a plain search of the whole text for each signature, in table order, finds: at odd offsets,
// after noise, with several signatures in one text, and in texts made mostly of FE.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "radiolink/frames.hpp"

namespace quillon::civ {
namespace {

constexpr FrameKind kKindInOrder[] = {
    FrameKind::kFrequency, FrameKind::kFrequency, FrameKind::kMode,      FrameKind::kMode,
    FrameKind::kAck,       FrameKind::kNak,       FrameKind::kBandEdges, FrameKind::kFrequency,
    FrameKind::kMode,      FrameKind::kVfo,       FrameKind::kOffset};

FrameKind plainSearch(const std::string& text, const ReplySignatures& signatures) {
  for (size_t i = 0; i < signatures.size(); ++i) {
    if (!signatures[i].empty() && text.find(signatures[i]) != std::string::npos)
      return kKindInOrder[i];
  }
  return FrameKind::kNone;
}

TEST(ClassifySearch, FindsWhatAPlainSearchFinds) {
  std::mt19937 rng(2024);
  for (uint8_t address : {0x04, 0x1C, 0xFE, 0xE0}) {
    const ReplySignatures signatures = buildReplySignatures(address);
    const std::string pieces[] = {"0", "F", "E", "FE", "E0", "00", "FEFE", hexByte(address)};
    for (int n = 0; n < 20000; ++n) {
      std::string text;
      const size_t parts = rng() % 14;
      for (size_t p = 0; p < parts; ++p) {
        // Mostly fragments that make up signatures, now and then a whole one at any offset.
        if (rng() % 6 == 0) {
          text += signatures[rng() % signatures.size()];
        } else {
          text += pieces[rng() % std::size(pieces)];
        }
      }
      ASSERT_EQ(classify(text, signatures), plainSearch(text, signatures))
          << "address " << int(address) << ", text " << text;
    }
  }
}

TEST(ClassifySearch, ASignatureAfterMoreFeThanTheShortcutKeepsIsStillFound) {
  const ReplySignatures signatures = buildReplySignatures(0x1C);
  std::string noise;
  for (int i = 0; i < 40; ++i) noise += "FE";
  EXPECT_EQ(classify(noise + "0C1CE0FE", signatures), FrameKind::kOffset);
  EXPECT_EQ(classify("0C1CE0FE" + noise, signatures), FrameKind::kOffset);
  EXPECT_EQ(classify(noise, signatures), FrameKind::kNone);
}

}  // namespace
}  // namespace quillon::civ
