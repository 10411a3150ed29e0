#include "core/events.hpp"

namespace quillon {

void EventModel::set(int source, SourceState state) {
  states_[source] = state;
  if (state == SourceState::kOff) pending_[source] = false;
}

bool EventModel::occur(int source) {
  if (states_[source] == SourceState::kOff) return false;
  pending_[source] = true;
  return true;
}

bool EventModel::anyServable() const {
  for (int s = 0; s < kSourceCount; ++s) {
    if (pending_[s] && states_[s] == SourceState::kOn && handlers_[s]) return true;
  }
  return false;
}

bool EventModel::pendingBesides(int source) const {
  for (int s = 0; s < kSourceCount; ++s) {
    if (pending_[s] && s != source) return true;
  }
  return false;
}

void EventModel::serve() {
  for (int s = 0; s < kSourceCount;) {
    if (pending_[s] && states_[s] == SourceState::kOn && handlers_[s]) {
      pending_[s] = false;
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

SourceHold::~SourceHold() {
  if (wasOn_ && events_.state(source_) == SourceState::kHeld)
    events_.set(source_, SourceState::kOn);
}

}  // namespace quillon
