#include "radiolink/reply_watch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unit/core/fake_platform.hpp"
#include "unit/radiolink/radio_rig.hpp"

namespace quillon {
namespace {

// The radio at 1Ch has been sent a frame; what then arrives decides whether it is silent three
// seconds later.
TEST(ReplyWatch, OnlyAFrameFromTheRadioItselfEndsTheSilence) {
  struct Case {
    const char* what;
    std::string receivedText;  // newest byte first, without the end byte
    bool silent;
  };
  const Case cases[] = {
      {"nothing", "", true},
      {"an acknowledgement to us", "FB1CE0FEFE", false},
      {"a transceive broadcast", "0000402014001C00FEFE", false},
      {"the bus echo of our own frame", "03E01CFEFE", true},
      {"another radio's reply", "FB1EE0FEFE", true},
      {"the radio's bytes across a byte boundary", "F1CE0FEFE0", true},
      {"a reply after a noise byte", "FB1CE0FEFE55", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Rig rig;
    Context& ctx = rig.ctx;
    test::listenToRadio(rig, 0x1C);
    noteFrameSent(ctx);
    if (!c.receivedText.empty()) noteFrameReceived(ctx, c.receivedText);
    rig.mono.now += kSilenceNs - 1;
    checkSilence(ctx);
    EXPECT_FALSE(ctx.radio.silenceShown) << "before its time";
    rig.mono.now += 1;
    checkSilence(ctx);
    EXPECT_EQ(ctx.radio.silenceShown, c.silent);
  }
}

}  // namespace
}  // namespace quillon
