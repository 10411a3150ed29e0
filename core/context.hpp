#pragma once
// Everything a run shares, created once by start-up and passed to every operation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/locations.hpp"
#include "core/program_flow.hpp"
#include "core/state.hpp"
#include "core/waiting_points.hpp"
#include "platform/platform.hpp"
#include "platform/pure/screen_buffer.hpp"

namespace quillon {

inline constexpr const char* kTitle = "Quillon V.3.3a";
inline constexpr const char* kSecondTitle = "CI-V control for ICOM radios";

struct Context {
  Context(Platform& p, ScreenBuffer& s, WaitingPoints& w) : platform(p), screen(s), waits(w) {
    waits.setFlushQueued([this] {
      if (monitorFile) monitorFile->flush();
    });
  }
  ~Context() {
    waits.setFlushQueued(nullptr);
    waits.setQuietSerial(nullptr);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Platform& platform;
  ScreenBuffer& screen;
  WaitingPoints& waits;

  RadioState radio;
  SessionState session;
  MemoryBook book;
  ScanList scan;
  StoredSettings settings;
  ClockState clock;

  std::unique_ptr<OutputFile> monitorFile;  // open exactly while session.monitorOn
  std::vector<uint8_t> lastFrame;           // the frame last built by sendCommand
  // Lines for standard error once the terminal is restored: what the operator must know after
  // the screen is gone (where rescued settings went, how to get access to a port).
  std::vector<std::string> exitNotices;
  // The rig-sharing status line of the main screen (empty while sharing is off), and the
  // screen's clear count when the main screen was last drawn.
  std::string sharingStatus;
  uint64_t mainScreenClears = UINT64_MAX;

  EventModel& events() { return waits.events(); }
};

}  // namespace quillon
