/*
 * Tests how EventModel remembers occurrences and runs their handlers. occur() only notes that a
 * source has something pending, and the handlers run in serve(), at a waiting point. The state of
 * the source decides what happens: on is served, held is remembered for later, off is forgotten.
 * The tests log or count handler runs, including handlers that call serve() themselves.
 */
#include "core/events.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quillon {
namespace {

class EventModelTest : public ::testing::Test {
 protected:
  // Binds a handler that logs its name and switches the source on. The name is captured by value
  // because the handler outlives this call.
  void record(int source, const std::string& name) {
    events.bind(source, [this, name] { log.push_back(name); });
    events.set(source, SourceState::kOn);
  }
  EventModel events;
  std::vector<std::string> log;
};

TEST_F(EventModelTest, ServesPendingSourcesInFixedOrder) {
  record(bindingSource(21), "key21");
  record(bindingSource(1), "key1");
  record(kTimerSource, "timer");
  record(kSerialSource, "serial");
  // The sources occur in a different order from the one expected, so the log shows that serving
  // ignores the order of arrival.
  for (int s : {bindingSource(21), kTimerSource, bindingSource(1), kSerialSource}) events.occur(s);
  events.serve();
  EXPECT_EQ(log, (std::vector<std::string>{"serial", "timer", "key1", "key21"}));
}

TEST_F(EventModelTest, HeldRemembersOnceAndOffForgets) {
  record(kTimerSource, "timer");
  events.set(kTimerSource, SourceState::kHeld);
  EXPECT_TRUE(events.occur(kTimerSource));
  EXPECT_TRUE(events.occur(kTimerSource));
  events.serve();
  EXPECT_TRUE(log.empty());
  events.set(kTimerSource, SourceState::kOn);
  events.serve();
  EXPECT_EQ(log.size(), 1u);  // two occurrences while held are one

  events.set(kTimerSource, SourceState::kHeld);
  events.occur(kTimerSource);
  // Switching off drops the occurrence remembered while held, so switching on again brings no
  // handler.
  events.set(kTimerSource, SourceState::kOff);
  EXPECT_FALSE(events.occur(kTimerSource));  // off: not even watched
  events.set(kTimerSource, SourceState::kOn);
  events.serve();
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(EventModelTest, OwnSourceIsHeldWhileItsHandlerRunsAndServedAgainAfter) {
  int runs = 0;
  events.bind(bindingSource(11), [&] {
    ++runs;
    EXPECT_EQ(events.state(bindingSource(11)), SourceState::kHeld);
    // Only the first run marks its source again; without this test every run would ask for another
    // and serve() would not end.
    if (runs == 1) {
      events.occur(bindingSource(11));  // pressed again while running
      events.serve();                   // a waiting point inside the handler
      EXPECT_EQ(runs, 1) << "the handler must not be entered again";
    }
  });
  events.set(bindingSource(11), SourceState::kOn);
  events.occur(bindingSource(11));
  events.serve();
  // The press made during the first run is served by the same outer serve(), once the handler has
  // returned and its source is on again.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(events.state(bindingSource(11)), SourceState::kOn);
}

// Only the source whose handler is running is held. The serial handler therefore runs inside the
// key handler, between its two log entries.
TEST_F(EventModelTest, OtherSourcesInterruptAHandlerAtItsWaitingPoints) {
  record(kSerialSource, "serial");
  events.bind(bindingSource(1), [&] {
    log.push_back("key begins");
    events.occur(kSerialSource);
    events.serve();
    log.push_back("key ends");
  });
  events.set(bindingSource(1), SourceState::kOn);
  events.occur(bindingSource(1));
  events.serve();
  EXPECT_EQ(log, (std::vector<std::string>{"key begins", "serial", "key ends"}));
}

// The hold on the source must be released even when the handler throws, or the key would stay held
// and never be served again.
TEST_F(EventModelTest, AHandlerLeftByAnExceptionNoLongerHoldsItsSource) {
  events.bind(bindingSource(5), [] { throw std::runtime_error("re-entry"); });
  events.set(bindingSource(5), SourceState::kOn);
  events.occur(bindingSource(5));
  EXPECT_THROW(events.serve(), std::runtime_error);
  EXPECT_EQ(events.state(bindingSource(5)), SourceState::kOn);
}

TEST_F(EventModelTest, HoldGuardLeavesAStateSetMeanwhile) {
  events.set(kSerialSource, SourceState::kOn);
  {
    // When it goes out of scope, the guard must not switch the source back on if somebody else has
    // changed the state. The off set inside the block therefore has to last.
    SourceHold hold(events, kSerialSource);
    EXPECT_EQ(events.state(kSerialSource), SourceState::kHeld);
    events.set(kSerialSource, SourceState::kOff);
  }
  EXPECT_EQ(events.state(kSerialSource), SourceState::kOff);
}

}  // namespace
}  // namespace quillon
