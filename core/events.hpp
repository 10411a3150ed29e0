#pragma once
// Event sources and the order they are served in. Each source is on, held or off and remembers at
// most one occurrence. Handlers run only when a waiting point calls serve(), one at a time, with
// their own source held; other sources that are on may interrupt them at their own waiting points.

#include <array>
#include <cstdint>
#include <functional>

namespace quillon {

enum class SourceState { kOff, kHeld, kOn };

// The sources are numbered in serving order: when several are pending, the lower number runs
// first. A new source takes the number after the last one here and kSourceCount follows it.
inline constexpr int kSerialSource = 0;
inline constexpr int kTimerSource = 1;
inline constexpr int kFirstBindingSource = 2;  // key bindings 1 to 21, in their order
inline constexpr int kBindingCount = 21;
inline constexpr int kSharingSource =
    kFirstBindingSource + kBindingCount;  // programs sharing the radio
inline constexpr int kSourceCount = kSharingSource + 1;
// The event source of binding 1 to 21.
inline constexpr int bindingSource(int binding) {
  return kFirstBindingSource + binding - 1;
}

class EventModel {
 public:
  using Handler = std::function<void()>;

  void bind(int source, Handler handler) { handlers_[source] = std::move(handler); }
  // Off forgets a remembered occurrence; held and on keep it.
  void set(int source, SourceState state);
  SourceState state(int source) const { return states_[source]; }
  // Remembers an occurrence unless the source is off. Returns whether it was taken, so that a key
  // whose binding is off can go to ordinary input instead.
  bool occur(int source);
  bool pending(int source) const { return (pending_ & bit(source)) != 0; }
  // Whether an occurrence of any other source than this one is remembered, served or not.
  bool pendingBesides(int source) const { return (pending_ & ~bit(source)) != 0; }
  // Forgets a remembered occurrence that was dealt with without its handler.
  void dismiss(int source) { pending_ &= ~bit(source); }
  // Runs every handler whose source is on and has an occurrence, in serving order, until none is
  // left. A handler that throws unwinds through here with its source no longer held by it.
  void serve();
  bool anyServable() const;

 private:
  std::array<SourceState, kSourceCount> states_{};
  static constexpr uint32_t bit(int source) { return uint32_t{1} << source; }
  static_assert(kSourceCount <= 32);

  // One bit a source: the waits look at them after every wake-up.
  uint32_t pending_ = 0;
  std::array<Handler, kSourceCount> handlers_{};
};

// The reception switch is the serial-data source's state. The program moves it only through these
// operations; the reception handler itself is held and put back on by the event model while it
// runs, like every handler.
// Arrivals are remembered; the handler runs once reception is on again.
void holdReception(EventModel& events);
// On, whatever held it before.
void resumeReception(EventModel& events);
// Off: a remembered arrival is forgotten and new ones are not remembered.
void stopReception(EventModel& events);

// Holds a source for the lifetime of the guard and then puts it back on, unless someone else
// switched it off or on meanwhile.
class SourceHold {
 public:
  SourceHold(EventModel& events, int source);
  ~SourceHold();
  SourceHold(const SourceHold&) = delete;
  SourceHold& operator=(const SourceHold&) = delete;

 private:
  EventModel& events_;
  int source_;
  bool wasOn_;
};

}  // namespace quillon
