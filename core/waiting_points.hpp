#pragma once
// The waiting points of the program. Each blocks in poll() until a key, serial data, a signal or
// the next deadline (tick, timer, Esc time-out), and serves the pending events between reads
// unless it is a whole-line input, which is one step: occurrences are only remembered then.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/events.hpp"
#include "platform/platform.hpp"
#include "platform/pure/key_parser.hpp"
#include "platform/pure/keys.hpp"
#include "platform/pure/screen_buffer.hpp"

namespace quillon {

// An event source beyond the keyboard, the serial port and the timer: one descriptor to wait on
// and a look at what arrived.
class EventInput {
 public:
  virtual ~EventInput() = default;
  virtual int fd() const = 0;
  // Takes in what is ready without blocking; true when something waits to be served.
  virtual bool readReady() = 0;
  // When (steady clock, ns) something falls due without any input announcing it; the waits
  // return by then, and readReady() says so.
  virtual std::optional<int64_t> deadlineNs() { return std::nullopt; }
  // A whole-line input serves no event, yet keeps watching fd() and the deadline: after each
  // look at what arrived it calls this, for what may not wait until the line is in (a
  // transmitter to unkey; while a report stands, a request told at once that the radio is out of
  // reach). Nothing that reads the radio or draws may be served here.
  virtual void keepSafe() {}
};

class WaitingPoints {
 public:
  static constexpr int64_t kTimerPeriodNs = 10'000'000'000;
  // How long the bytes after an Esc may take to come before the Esc stands alone. Over ssh or
  // on a loaded machine the bytes of one key can arrive up to about 100 ms apart.
  static constexpr int64_t kEscTimeNs = 150'000'000;
  // Keys typed ahead of the program: sixteen whole-line answers of 255 characters. A key past
  // that is refused with a beep.
  static constexpr size_t kKeyBufferSize = 4096;

  WaitingPoints(Platform& platform, ScreenBuffer& screen, KeyParser parser = KeyParser());

  EventModel& events() { return events_; }
  // The Esc time of ESCDELAY.
  void setEscTimeNs(int64_t ns) { escTimeNs_ = ns; }
  Platform& platform() { return platform_; }

  // The 18.2 Hz clock.
  int64_t ticks();
  // Switching the timer on from off starts a new 10-second period.
  void setTimer(SourceState state);

  // One look at the keyboard without waiting (events are served first).
  std::optional<Key> pollKey();
  // Waits for the next key of ordinary input.
  Key waitKey();
  // Waits for a key that is one character; extended keys are read and dropped.
  uint8_t waitCharKey();
  // Waits until n tick boundaries have passed (the first period may be short).
  void waitTicks(int n);
  // Waits the given time (serving events).
  void waitSeconds(double seconds);
  // Waits, serving events, until done() holds after an event or the deadline (steady clock)
  // has passed.
  void waitUntil(int64_t deadlineNs, const std::function<bool()>& done);
  // Waits without serving anything (beep gaps of the reports, the port step's second). Keys
  // typed meanwhile are taken as the bindings stand: an occurrence or ordinary input.
  void pauseTicks(int n);
  void pauseSeconds(double seconds);
  // Whole-line input with echo at the cursor: Backspace deletes, Esc erases the line, Enter ends
  // it; at most maxLength characters (a character past that is refused with a beep). The echo
  // stays within column 79 of its row and of the rows below it down to row 24, the prompt rows
  // that callers clear; an answer longer than that room shows its last part. The rows below the
  // input's own get back what they held once the line is in. The cursor ends at the start of the
  // row below the one the input began on.
  std::string readLine(size_t maxLength = 255);
  // An operator's answer: readLine, after which what was remembered while it was typed is served
  // at once, before the caller acts on the answer. The failure reports read with readLine alone.
  std::string readAnswer(size_t maxLength = 255);
  // readAnswer into line, which holds what has been typed however the input ends: a failure or
  // the end of the run while the line is typed, or while what was remembered is served, leaves
  // the typing to the caller that must not lose it.
  void readAnswerInto(std::string& line, size_t maxLength = 255);

  void beep();
  // Brings the terminal up to date now, then writes what was queued for the files meanwhile:
  // every wait begins with it, so nothing queued is held back across a wait.
  void present();
  // What writes the queued output (the monitor file's records); the context sets it.
  void setFlushQueued(std::function<void()> flush) { flushQueued_ = std::move(flush); }
  // Takes what has been typed so far, each key as the bindings stand now, without serving.
  void takeTypedKeys();
  // What takes serial bytes that need no serving, the middle of a frame: it takes everything the
  // port holds and says so, or takes nothing. A wake-up that brought only such bytes, with
  // nothing else remembered and no deadline reached, then waits again without returning to its
  // caller. It is given the time the wake-up was taken at.
  void setQuietSerial(std::function<bool(int64_t)> take) { takeQuietSerial_ = std::move(take); }
  // The programs sharing the radio: their occurrences go to kSharingSource.
  void attachSharing(EventInput& input) { sharing_ = &input; }
  // What may not wait for the next look, done now: a failure report that comes up answers the
  // requests that wait, and the one its failure cut off, before its beeps.
  void keepSharingSafe() {
    if (sharing_) sharing_->keepSafe();
  }
  // Keys typed but not yet read are dropped (used around the command shell's own input).
  void discardTypeahead() { keyQueue_.clear(); }

 private:
  void readLineInto(std::string& line, size_t maxLength);
  // Reads what has arrived and turns it into occurrences or queued keys. Blocks first, until
  // the deadline, when one is given. serving: the caller serves the events after it, so bytes in
  // the middle of a frame may be taken on the way; a whole-line input leaves them in the port.
  void gatherInput(std::optional<int64_t> blockUntilNs, bool serving = true);
  // What arrived since the last look, without waiting; returns the time of the look.
  int64_t takeArrivals();
  // After a wait until deadline: the bytes it brought were taken quietly, so it can go on.
  bool tookQuietly(std::optional<int64_t> deadline, int64_t now);
  std::optional<int64_t> nextDeadline(std::optional<int64_t> own);
  // Parses what the terminal has sent and takes each key.
  void readKeyboard(int64_t now);
  // One wait on the keyboard alone, until a key or the deadline, then what was typed is taken.
  void watchKeyboardUntil(int64_t until);
  // behindEsc: the key came right after an Esc in the same look at the keyboard.
  void takeKey(const Key& key, bool behindEsc = false);
  // Bound keys at the head of the queue become their occurrences.
  void releaseBoundKeys();
  void pauseUntil(int64_t untilNs);

  // What every wake-up reads stands together at the front, the events and the parser's state
  // after it: between two bytes of the bus the process sleeps, and each line it then reads is
  // likely a cache miss.
  Platform& platform_;
  ScreenBuffer& screen_;
  EventInput* sharing_ = nullptr;
  int64_t timerDeadlineNs_ = 0;
  int64_t lastKeyByteNs_ = 0;
  int64_t escTimeNs_ = kEscTimeNs;
  uint64_t presentedVersion_ = UINT64_MAX;
  std::function<bool(int64_t)> takeQuietSerial_;
  std::deque<Key> keyQueue_;
  KeyParser parser_;
  EventModel events_;
  std::function<void()> flushQueued_;
};

// Tick arithmetic of the 18.2 Hz clock on a nanosecond time line.
int64_t tickAt(int64_t ns);
int64_t tickStartNs(int64_t tick);

}  // namespace quillon
