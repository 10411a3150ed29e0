#include "app/unkeying_port.hpp"

#include "radiolink/radio_models.hpp"
#include "radiolink/send_command.hpp"
#include "radiolink/transmit.hpp"

namespace quillon {

namespace {
// Wake-ups one closing unkey may take, for a port whose descriptor stays readable with nothing
// to read (a hang-up) until its wait is over.
constexpr int kMaxWakes = 64;
}  // namespace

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
  radio_->unkeyWrittenNs.reset();
  if (!port_.isOpen()) return true;
  try {
    const std::vector<uint8_t> frame = unkeyFrame(radio_->address);
    // A written unkey is not yet a radio unkeyed: one the bus lost is written again.
    for (int i = 0; i < kClosingTries; ++i) {
      if (unkeyTaken(frame)) break;
    }
  } catch (...) {
    // A port that fails now cannot carry the frame; nothing else could.
  }
  return true;
}

bool UnkeyingPort::unkeyTaken(const std::vector<uint8_t>& frame) {
  // Only what comes after the frame can answer it. What came before stays for reception: a
  // stop (SIGTSTP) unkeys here too, and the run goes on after it.
  port_.fillReceiveBuffer();
  const size_t before = port_.peek().size();
  port_.write(frame, Location::kSendWrite);
  const int64_t until = clock_.nowNs() + (paceNs_ ? paceNs_() : pacingWaitNs(0));
  for (int wakes = 0; wakes < kMaxWakes; ++wakes) {
    port_.fillReceiveBuffer();
    const std::span<const uint8_t> bytes = port_.peek();
    if (bytes.size() > before && confirmsUnkey(bytes.subspan(before), radio_->address)) {
      return true;
    }
    // A port that latched a fault shows nothing more.
    if (clock_.nowNs() >= until || !port_.isOpen()) return false;
    wait_.wait(-1, port_.fd(), until);
  }
  return false;
}

}  // namespace quillon
