#include "radiolink/reply_watch.hpp"

#include "radiolink/frames.hpp"

namespace quillon {

namespace {

constexpr size_t kWidth = 79;  // up to the last column before the border

bool mainScreenShown(Context& ctx) {
  return ctx.screen.clears() == ctx.mainScreenClears;
}

// The row, in the state given, keeping the cursor and colours of whatever step was running.
void writeRow(Context& ctx, bool silent) {
  ScreenBuffer& s = ctx.screen;
  const int row = s.row(), col = s.col(), fg = s.fg(), bg = s.bg(), border = s.border();
  std::string text =
      silent ? silenceText(ctx.radio.address, ctx.session.comPort == 1 ? 1 : 2) : std::string();
  text.resize(kWidth, ' ');
  s.color(kLightRed, kBlue);
  s.printAt(kSilenceRow, 1, text);
  s.color(fg, bg, border);
  s.locate(row, col);
}

void hide(Context& ctx) {
  if (!ctx.radio.silenceShown) return;
  ctx.radio.silenceShown = false;
  if (mainScreenShown(ctx)) writeRow(ctx, false);
}

}  // namespace

std::string silenceText(uint8_t address, int comPort) {
  std::string text = "No reply from radio " + civ::hexByte(address) + "h: check COM" +
                     std::to_string(comPort) + " device, address, line speed, CI-V settings";
  return text.substr(0, kWidth);
}

void noteFrameSent(Context& ctx) {
  if (!ctx.radio.unansweredSinceNs) ctx.radio.unansweredSinceNs = ctx.platform.mono.nowNs();
}

void noteFrameReceived(Context& ctx, std::string_view receivedText) {
  // The received text runs newest byte first, so the radio's frame to us (FE FE E0 <radio>) or
  // its broadcast (FE FE 00 <radio>) shows as <radio> E0 FE FE or <radio> 00 FE FE; the bus
  // echo of our own frame (FE FE <radio> E0) shows as E0 <radio> FE FE and does not count.
  bool fromRadio = false;
  for (const uint8_t to : {civ::kController, civ::kBroadcast}) {
    const auto text = civ::hexText<4>({ctx.radio.address, to, civ::kPreamble, civ::kPreamble});
    const std::string_view head(text.data(), text.size());
    for (size_t at = receivedText.find(head); at != std::string_view::npos && !fromRadio;
         at = receivedText.find(head, at + 1))
      fromRadio = at % 2 == 0;  // on a byte boundary
  }
  if (!fromRadio) return;
  ctx.radio.unansweredSinceNs.reset();
  hide(ctx);
}

void checkSilence(Context& ctx) {
  RadioState& radio = ctx.radio;
  if (radio.silenceShown || ctx.session.receptionStopped || !radio.unansweredSinceNs) return;
  if (ctx.platform.mono.nowNs() - *radio.unansweredSinceNs < kSilenceNs) return;
  radio.silenceShown = true;
  if (mainScreenShown(ctx)) writeRow(ctx, true);
}

void forgetSilence(Context& ctx) {
  ctx.radio.unansweredSinceNs.reset();
  hide(ctx);
}

void drawSilence(Context& ctx) {
  if (ctx.radio.silenceShown) writeRow(ctx, true);
}

}  // namespace quillon
