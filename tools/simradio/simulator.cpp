#include "tools/simradio/simulator.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

#include "radiolink/frames.hpp"
#include "tools/simradio/commands.hpp"

namespace simradio {

using quillon::civ::kJam;

namespace {

// 8N1: ten bit times a byte.
int64_t byteNsAt(int baud) {
  return 10 * 1'000'000'000LL / baud;
}
// An IC-735 answers about 50 ms after the end of the request.
constexpr int64_t kReplyDelayNs = 50'000'000;
// Between the parts of a split reply: long enough for the controller to read each part alone.
constexpr int64_t kSplitGapNs = 10'000'000;
constexpr int kSplitParts = 3;

class SignalFd {
 public:
  SignalFd() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // The signals must be blocked before the descriptor can report them; otherwise their default
    // action would end the process at once.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("signalfd failed");
  }
  ~SignalFd() { ::close(fd_); }
  SignalFd(const SignalFd&) = delete;
  SignalFd& operator=(const SignalFd&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

Simulator::Simulator(const Options& options)
    : options_(options),
      transmitter_(options.fast ? 0 : byteNsAt(options.baud)),
      radio_(options.address, options.radio),
      log_(options.log),
      collideAfter_(options.collideOnceAfter) {
  if (options.echo) {
    echo_ = *options.echo;
    echoChosen_ = true;
  } else if (radio_.hasAddress()) {
    echo_ = radio_.model().echo;
  }
}

int64_t Simulator::replyDelayNs() const {
  // An explicit delay wins even in fast mode, and an explicit 0 counts as set.
  if (options_.replyDelayNs) return *options_.replyDelayNs;
  return options_.fast ? 0 : kReplyDelayNs;
}

void Simulator::setFast(bool on) {
  options_.fast = on;
  transmitter_.setByteNs(on ? 0 : byteNsAt(options_.baud));
}

bool Simulator::collideNext() {
  if (transmitter_.byteNs() == 0) return false;
  collideAfter_ = framesHeard_;
  return true;
}

void Simulator::say(std::string_view line) {
  std::string out(line);
  out += '\n';
  size_t done = 0;
  // write() may accept only part of the line, so the loop continues from where it stopped.
  while (done < out.size()) {
    ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody listens any more; the end of stdin will follow
    done += static_cast<size_t>(n);
  }
}

uint64_t Simulator::inject(std::span<const uint8_t> bytes) {
  // Injected bytes ignore the silent and split settings, unlike broadcast(). With the bus closed
  // nothing is queued and the current total is returned.
  if (busOpen()) transmitter_.send(bytes, monotonicNs());
  return transmitter_.queuedTotal();
}

uint64_t Simulator::broadcast(std::span<const uint8_t> frame) {
  if (busOpen() && !silent_)
    sendSplit(frame, std::max(monotonicNs(), controllerWireFreeAt_) + transmitter_.byteNs());
  return transmitter_.queuedTotal();
}

uint64_t Simulator::sendSplit(std::span<const uint8_t> bytes, int64_t notBeforeNs) {
  if (!split_ || bytes.size() < 2) {
    transmitter_.send(bytes, notBeforeNs);
  } else {
    size_t parts = std::min<size_t>(kSplitParts, bytes.size());
    size_t from = 0;
    for (size_t k = 0; k < parts; ++k) {
      // Computing each boundary from the whole size spreads the remainder and makes the last part
      // end exactly at the end. A 10-byte reply is cut at 3, 6 and 10, giving parts of 3, 3 and 4
      // bytes that start no earlier than 0, 10 and 20 ms after the given time.
      size_t to = bytes.size() * (k + 1) / parts;
      transmitter_.send(bytes.subspan(from, to - from),
                        notBeforeNs + static_cast<int64_t>(k) * kSplitGapNs);
      from = to;
    }
  }
  return transmitter_.queuedTotal();
}

// Queued bytes and replies go with the device. A pending command answer is kept, and runCommands()
// gives it once it sees the bus closed.
void Simulator::hangup() {
  pty_.hangup();
  transmitter_.clear();
  replies_.clear();
  busBlocked_ = false;
}

uint8_t Simulator::putControllerByte(uint8_t byte, int64_t at, bool& collided) {
  if (!options_.collisions && at >= forcedUntil_) {
    // The echo waits for the radio's bytes already queued: nothing is ever garbled.
    if (echo_) transmitter_.send(std::span(&byte, 1), at, false);
    collided = false;
    return byte;
  }
  const std::optional<uint8_t> radioByte = transmitter_.radioByteAt(at);
  collided = radioByte.has_value();
  if (!collided) {
    if (echo_) transmitter_.echo(byte, at);
    return byte;
  }
  // The bus is a wired AND: where two stations send at once, a 0 bit wins, and both hear the
  // one garbled byte.
  const uint8_t garbled = byte & *radioByte;
  transmitter_.garbleRadioByteAt(at, garbled);
  if (at >= jamUntil_) {
    if (!jamOwed_) {
      collisionAt_ = at;
      forcing_ = at < forcedUntil_;
    }
    jamOwed_ = true;
    garbled_.push_back(garbled);
  }
  return garbled;
}

void Simulator::startForcedCollision(int64_t at) {
  collideAfter_.reset();
  // A transceive report the radio starts in the very byte time the controller starts its
  // frame: neither could have heard the other first.
  const std::vector<uint8_t> frame = radio_.hasAddress()
                                         ? radio_.frequencyBroadcast()
                                         : std::vector<uint8_t>{quillon::civ::kPreamble,
                                                                quillon::civ::kPreamble,
                                                                quillon::civ::kBroadcast,
                                                                0x00,
                                                                0x00,
                                                                quillon::civ::kEnd};
  forcedUntil_ = transmitter_.send(frame, at + transmitter_.byteNs());
}

void Simulator::logCollision() {
  if (log_)
    say("COLLISION " + std::to_string(collisionAt_ / 1'000'000) + " " +
        (forcing_ ? "forced " : "overlap ") + quillon::civ::forwardText(garbled_));
  garbled_.clear();
}

void Simulator::hearBytes(const uint8_t* bytes, size_t count, int64_t now) {
  for (size_t i = 0; i < count; ++i) {
    // Every station hears every byte on the wire, the sender included. The controller's bytes
    // follow each other at the line's pace from the moment they arrive.
    const int64_t at = std::max(now, controllerWireFreeAt_);
    controllerWireFreeAt_ = at + transmitter_.byteNs();
    if (collideAfter_ && framesHeard_ >= *collideAfter_ && assembler_.idle() &&
        bytes[i] == quillon::civ::kPreamble && transmitter_.byteNs() > 0)
      startForcedCollision(at);
    bool collided = false;
    const uint8_t heard = putControllerByte(bytes[i], at, collided);
    // A station that saw its frame collide drops it.
    if (!assembler_.add(collided ? kJam : heard)) continue;
    ++framesHeard_;
    const std::vector<uint8_t>& frame = assembler_.frame();
    if (log_)
      say("HEARD " + std::to_string(now / 1'000'000) + " " + quillon::civ::forwardText(frame));
    const bool hadAddress = radio_.hasAddress();
    std::vector<uint8_t> reply = radio_.hear(frame);
    // A radio adopted from the first call echoes as its model's port does from then on.
    if (!hadAddress && radio_.hasAddress() && !echoChosen_) echo_ = radio_.model().echo;
    if (reply.empty() || silent_) continue;
    Reply r{controllerWireFreeAt_ + replyDelayNs(), std::move(reply)};
    auto pos = std::upper_bound(replies_.begin(), replies_.end(), r.at,
                                [](int64_t at, const Reply& x) { return at < x.at; });
    replies_.insert(pos, std::move(r));
  }
  // The jam follows once the wire is free of both: the radio's bytes and the controller's.
  if (jamOwed_) {
    static constexpr std::array<uint8_t, 5> kJamBurst{kJam, kJam, kJam, kJam, kJam};
    jamUntil_ = transmitter_.send(kJamBurst, controllerWireFreeAt_);
    jamOwed_ = false;
    logCollision();
  }
}

void Simulator::onMaster(short revents, int64_t now) {
  if (revents & POLLIN) {
    uint8_t buf[512];
    ssize_t n = ::read(pty_.masterFd(), buf, sizeof buf);
    if (n > 0) {
      hearBytes(buf, static_cast<size_t>(n), now);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // After this the descriptor is closed, so the remaining event bits no longer apply.
      hangup();
      return;
    }
  }
  // Clearing the flag is enough: the next pass of run() flushes the waiting bytes.
  if (revents & POLLOUT) busBlocked_ = false;
  if (revents & (POLLERR | POLLNVAL)) hangup();
}

void Simulator::drainMaster(int64_t now) {
  if (!busOpen()) return;
  uint8_t buf[512];
  ssize_t n = ::read(pty_.masterFd(), buf, sizeof buf);
  if (n > 0) hearBytes(buf, static_cast<size_t>(n), now);
  // A failed read is left to poll(), which reports the hang-up.
}

void Simulator::onStdin() {
  char buf[4096];
  ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0)
    input_.append(buf, static_cast<size_t>(n));
  else if (n == 0 || (errno != EAGAIN && errno != EINTR))
    stdinOpen_ = false;
}

bool Simulator::replyStartsBy(const Reply& r, int64_t now) const {
  // A reply's time is when its first byte has left the wire; it goes on the wire a byte earlier.
  return r.at - transmitter_.byteNs() <= now;
}

void Simulator::sendDueReplies(int64_t now) {
  size_t due = 0;
  while (due < replies_.size() && replyStartsBy(replies_[due], now)) ++due;
  // The radio listens before it talks: a reply waits while the controller's bytes are on the
  // wire, and its first byte goes on the wire no earlier than now, never backdated to where
  // the controller could not have heard it. (A byte is written once it has left the wire.)
  const int64_t firstWritten = std::max(now, controllerWireFreeAt_) + transmitter_.byteNs();
  for (size_t i = 0; i < due; ++i)
    if (busOpen()) sendSplit(replies_[i].bytes, std::max(replies_[i].at, firstWritten));
  replies_.erase(replies_.begin(), replies_.begin() + static_cast<std::ptrdiff_t>(due));
}

void Simulator::flushBus(int64_t now) {
  if (!busOpen() || busBlocked_) return;
  switch (transmitter_.flush(pty_.masterFd(), now)) {
    case Transmitter::Result::kDone:
      break;
    case Transmitter::Result::kBlocked:
      // While this is set, run() polls for POLLOUT and nextDeadline() ignores the transmitter.
      // Without that, overdue bytes would give a zero timeout and the loop would spin.
      busBlocked_ = true;
      break;
    case Transmitter::Result::kGone:
      hangup();
      break;
  }
}

bool Simulator::runCommands() {
  // A closed bus also releases the answer, because its bytes will never be written.
  if (pending_ && (!busOpen() || transmitter_.writtenTotal() >= pending_->written)) {
    say(pending_->text);
    pending_.reset();
  }
  // A pending answer stops the loop, so answers appear in command order and later commands do not
  // overtake the bytes.
  while (!pending_) {
    size_t eol = input_.find('\n');
    if (eol == std::string::npos) {
      if (stdinOpen_ || input_.empty()) break;
      eol = input_.size();  // a last line without its newline
      // The added newline lets the erase below remove the whole line, leaving the buffer empty so
      // that run() can end.
      input_ += '\n';
    }
    std::string line = input_.substr(0, eol);
    input_.erase(0, eol + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Answer answer = runCommand(*this, line);
    if (answer.quit) {
      say(answer.text);
      return false;
    }
    if (answer.afterWritten && busOpen() && transmitter_.writtenTotal() < *answer.afterWritten) {
      pending_ = PendingAnswer{answer.text, *answer.afterWritten};
      // The bytes may already be due: let the loop write them before waiting.
      flushBus(monotonicNs());
      if (transmitter_.writtenTotal() >= pending_->written) {
        say(pending_->text);
        pending_.reset();
      }
    } else {
      say(answer.text);
    }
  }
  return true;
}

std::optional<int64_t> Simulator::nextDeadline() const {
  std::optional<int64_t> next;
  if (!replies_.empty()) next = replies_.front().at - transmitter_.byteNs();
  if (busOpen() && !busBlocked_) {
    if (std::optional<int64_t> due = transmitter_.nextDue(); due && (!next || *due < *next))
      next = due;
  }
  return next;
}

int Simulator::run() {
  SignalFd signals;
  ::signal(SIGPIPE, SIG_IGN);
  ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  say("PTY " + pty_.slavePath());

  for (;;) {
    int64_t now = monotonicNs();
    if (!replies_.empty() && replyStartsBy(replies_.front(), now)) drainMaster(now);
    sendDueReplies(now);
    flushBus(now);
    if (!runCommands()) return 0;
    if (!stdinOpen_ && input_.empty() && !pending_) return 0;

    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {signals.fd(), POLLIN, 0};
    int stdinIndex = -1, masterIndex = -1;
    if (stdinOpen_) {
      stdinIndex = static_cast<int>(count);
      fds[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    if (busOpen()) {
      masterIndex = static_cast<int>(count);
      fds[count++] = {pty_.masterFd(), static_cast<short>(POLLIN | (busBlocked_ ? POLLOUT : 0)), 0};
    }
    timespec timeout{};
    timespec* timeoutp = nullptr;
    if (std::optional<int64_t> deadline = nextDeadline()) {
      int64_t wait = std::max<int64_t>(0, *deadline - monotonicNs());
      timeout.tv_sec = static_cast<time_t>(wait / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(wait % 1'000'000'000);
      timeoutp = &timeout;
    }
    int ready = ::ppoll(fds, count, timeoutp, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[0].revents) return 0;  // SIGTERM or SIGINT
    now = monotonicNs();
    if (masterIndex >= 0 && fds[masterIndex].revents) onMaster(fds[masterIndex].revents, now);
    if (stdinIndex >= 0 && fds[stdinIndex].revents) onStdin();
  }
}

}  // namespace simradio
