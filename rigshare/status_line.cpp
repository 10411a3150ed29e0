#include "rigshare/status_line.hpp"

#include <string_view>

namespace quillon {

namespace {
// Up to the last column before the border, so a longer earlier text leaves nothing behind.
constexpr size_t kWidth = 79;
constexpr size_t kGap = 2;  // between the status and the transmit warning
constexpr std::string_view kLead = "Rig sharing on ";

// The status in at most room columns: without the address, then the number of clients alone,
// then cut.
std::string fitted(const std::string& status, size_t room) {
  if (status.size() <= room) return status;
  const size_t counted = status.rfind(": ");
  if (status.starts_with(kLead) && counted != std::string::npos) {
    const std::string clients = status.substr(counted + 2);
    const std::string shorter = "Rig sharing: " + clients;
    if (shorter.size() <= room) return shorter;
    if (clients.size() <= room) return clients;
  }
  return status.substr(0, room);
}
}  // namespace

std::string sharingStatusText(const std::string& address, int clients) {
  return std::string(kLead) + address + ": " + std::to_string(clients) +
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
  // Whoever keyed the transmitter, in the row's free end, as long as it stays keyed; the rest of
  // the row gives way to it, for a transmitter keyed unseen is what the row must never hide.
  std::string warning;
  if (ctx.radio.transmitting) warning = transmittingText(ctx.radio.transmitter).substr(0, kWidth);
  const size_t room = warning.empty()                  ? kWidth
                      : warning.size() + kGap < kWidth ? kWidth - warning.size() - kGap
                                                       : 0;
  std::string text = fitted(ctx.sharingStatus, room);
  const size_t used = text.size();
  text.resize(kWidth, ' ');
  s.color(kLightBlue, kBlue);
  s.locate(kSharingStatusRow, 1);
  s.print(text);
  if (!warning.empty()) {
    s.color(kLightRed, kBlue);
    s.locate(kSharingStatusRow, static_cast<int>(used == 0 ? 1 : used + kGap + 1));
    s.print(warning);
  }
  s.color(fg, bg, border);
  s.locate(row, col);
}

void setSharingStatus(Context& ctx, const std::string& text) {
  ctx.sharingStatus = text;
  if (ctx.screen.clears() == ctx.mainScreenClears) drawSharingStatus(ctx);
}

}  // namespace quillon
