#include "rigshare/status_line.hpp"

namespace quillon {

namespace {
// Up to the last column before the border, so a longer earlier text leaves nothing behind.
constexpr size_t kWidth = 79;
}  // namespace

std::string sharingStatusText(const std::string& address, int clients) {
  return "Rig sharing on " + address + ": " + std::to_string(clients) +
         (clients == 1 ? " client" : " clients");
}

std::string transmittingText(const std::string& who) {
  return "TRANSMITTING for " + who;
}

void drawSharingStatus(Context& ctx) {
  if (ctx.sharingStatus.empty()) return;
  ScreenBuffer& s = ctx.screen;
  // Called from an event as well: what the interrupted step was writing goes on unchanged.
  const int row = s.row(), col = s.col(), fg = s.fg(), bg = s.bg(), border = s.border();
  s.color(kLightBlue, kBlue);
  s.locate(kSharingStatusRow, 1);
  std::string text = ctx.sharingStatus.substr(0, kWidth);
  const size_t used = text.size();
  text.resize(kWidth, ' ');
  s.print(text);
  // Whoever keyed the transmitter, in the row's free end, as long as it stays keyed.
  if (ctx.radio.transmitting && used + 2 < kWidth) {
    s.color(kLightRed, kBlue);
    s.locate(kSharingStatusRow, static_cast<int>(used) + 3);
    s.print(transmittingText(ctx.radio.transmitter).substr(0, kWidth - used - 2));
  }
  s.color(fg, bg, border);
  s.locate(row, col);
}

void setSharingStatus(Context& ctx, const std::string& text) {
  ctx.sharingStatus = text;
  if (ctx.screen.clears() == ctx.mainScreenClears) drawSharingStatus(ctx);
}

}  // namespace quillon
