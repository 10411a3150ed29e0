#include "app/unkeying_port.hpp"

#include "radiolink/transmit.hpp"

namespace quillon {

void UnkeyingPort::close() {
  unkey();
  port_.close();
}

void UnkeyingPort::unkey() noexcept {
  if (radio_ == nullptr || !radio_->transmitting) return;
  radio_->transmitting = false;
  radio_->transmitter.clear();
  if (!port_.isOpen()) return;
  try {
    const std::vector<uint8_t> frame = unkeyFrame(radio_->address);
    port_.write(frame, Location::kSendWrite);
  } catch (...) {
    // A port that fails now cannot carry the frame; nothing else could.
  }
}

}  // namespace quillon
