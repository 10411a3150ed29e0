#pragma once
// The main screen's line that tells the operator the radio is shared and with how many
// programs, and which of them keeps the transmitter keyed. It stands on row 22, which nothing
// else on the main screen uses.

#include <string>

#include "core/context.hpp"

namespace quillon {

inline constexpr int kSharingStatusRow = 22;

// The text for the address served and the number of clients.
std::string sharingStatusText(const std::string& address, int clients);
// What follows the text while a sharing program keeps the transmitter keyed: who keyed it.
std::string transmittingText(const std::string& who);
// Keeps the text and shows it at once while the main screen is the one shown.
void setSharingStatus(Context& ctx, const std::string& text);
// Writes the kept text (nothing while sharing is off); the main screen calls it when drawn.
void drawSharingStatus(Context& ctx);

}  // namespace quillon
