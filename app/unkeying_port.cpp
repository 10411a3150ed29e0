#include "app/unkeying_port.hpp"

#include "radiolink/radio_models.hpp"
#include "radiolink/transmit.hpp"

namespace quillon {

void UnkeyingPort::close() {
  unkey();
  guard_.setCrashLastWords(-1, {});
  armedFd_ = -1;
  port_.close();
}

void UnkeyingPort::write(std::span<const uint8_t> bytes, Location loc) {
  armCrashUnkey();
  port_.write(bytes, loc);
}

void UnkeyingPort::armCrashUnkey() {
  // Only a radio that can be keyed gets the frame; the radio can change between two frames.
  const bool keyable = radio_ != nullptr && modelFor(radio_->address).civPtt;
  const int fd = keyable ? port_.fd() : -1;
  const uint8_t address = keyable ? radio_->address : 0;
  if (fd == armedFd_ && address == armedAddress_) return;
  armedFd_ = fd;
  armedAddress_ = address;
  if (fd < 0) {
    guard_.setCrashLastWords(-1, {});
  } else {
    guard_.setCrashLastWords(fd, unkeyFrame(address));
  }
}

bool UnkeyingPort::unkey() noexcept {
  if (radio_ == nullptr || !radio_->transmitting) return false;
  radio_->transmitting = false;
  radio_->transmitter.clear();
  if (!port_.isOpen()) return true;
  try {
    const std::vector<uint8_t> frame = unkeyFrame(radio_->address);
    port_.write(frame, Location::kSendWrite);
  } catch (...) {
    // A port that fails now cannot carry the frame; nothing else could.
  }
  return true;
}

}  // namespace quillon
