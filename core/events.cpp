/*
 * Occurrences are remembered as one bit a source and turned into handler calls by serve(), which
 * rescans from the lowest number after each handler. A source's state decides whether its bit is
 * taken, kept waiting or served.
 */
#include "core/events.hpp"

namespace quillon {

void EventModel::set(int source, SourceState state) {
  states_[source] = state;
  if (state == SourceState::kOff) dismiss(source);
}

bool EventModel::occur(int source) {
  if (states_[source] == SourceState::kOff) return false;
  // Repeats before serving merge into one, so a handler has to deal with everything that has
  // gathered.
  pending_ |= bit(source);
  return true;
}

bool EventModel::anyServable() const {
  for (int s = 0; s < kSourceCount; ++s) {
    if (pending(s) && states_[s] == SourceState::kOn && handlers_[s]) return true;
  }
  return false;
}

void EventModel::serve() {
  for (int s = 0; s < kSourceCount;) {
    if ((pending_ >> s) == 0) return;  // nothing remembered from here on
    if (pending(s) && states_[s] == SourceState::kOn && handlers_[s]) {
      // Forgotten before the handler runs, so an occurrence arriving meanwhile is remembered and
      // served afterwards.
      dismiss(s);
      {
        SourceHold hold(*this, s);
        Handler handler = handlers_[s];  // a handler may rebind its own source
        handler();
      }
      s = 0;  // a handler may have made an earlier source servable
    } else {
      ++s;
    }
  }
}

void holdReception(EventModel& events) {
  events.set(kSerialSource, SourceState::kHeld);
}

void resumeReception(EventModel& events) {
  events.set(kSerialSource, SourceState::kOn);
}

void stopReception(EventModel& events) {
  events.set(kSerialSource, SourceState::kOff);
}

SourceHold::SourceHold(EventModel& events, int source)
    : events_(events), source_(source), wasOn_(events.state(source) == SourceState::kOn) {
  if (events_.state(source_) != SourceState::kOff) events_.set(source_, SourceState::kHeld);
}

// A guard made on a source already held has wasOn_ false and leaves it held, so with nested guards
// the outermost puts it back on.
SourceHold::~SourceHold() {
  if (wasOn_ && events_.state(source_) == SourceState::kHeld)
    events_.set(source_, SourceState::kOn);
}

}  // namespace quillon
