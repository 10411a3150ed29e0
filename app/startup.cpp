#include "app/startup.hpp"

#include "app/unsaved_settings.hpp"
#include "console/failure_handler.hpp"
#include "console/leaving.hpp"
#include "console/main_menu.hpp"
#include "console/main_screen.hpp"
#include "control/frequency_entry.hpp"
#include "control/tuning.hpp"
#include "core/clock.hpp"
#include "core/format.hpp"
#include "radiolink/reception.hpp"
#include "radiolink/reply_watch.hpp"
#include "records/config_file.hpp"

namespace quillon {

namespace {

enum class Phase { kLaunch, kSerialPort, kKeyBinding };

void bindKeys(Context& ctx) {
  EventModel& ev = ctx.events();
  auto step = [&ctx](double mhz) { return [&ctx, mhz] { stepFrequency(ctx, mhz); }; };
  const EventModel::Handler handlers[kBindingCount] = {
      [&ctx] { setMode(ctx, 0); },             // F1 LSB
      [&ctx] { setMode(ctx, 1); },             // F2 USB
      [&ctx] { setMode(ctx, 2); },             // F3 AM
      [&ctx] { setMode(ctx, 3); },             // F4 CW
      [&ctx] { setMode(ctx, 4); },             // F5 RTTY
      [&ctx] { setMode(ctx, 5); },             // F6 FM
      [&ctx] { selectVfo(ctx, 0); },           // F7
      [&ctx] { selectVfo(ctx, 1); },           // F8
      [&ctx] { quitProgram(ctx); },            // F9
      [&ctx] { vfoMode(ctx); },                // F10
      step(0.001),                             // Up
      step(-0.0001),                           // Left
      step(0.0001),                            // Right
      step(-0.001),                            // Down
      step(-1),                                // Ctrl+PgDn
      step(1),                                 // Ctrl+PgUp
      [&ctx] { setFrequency(ctx); },           // Ctrl+Home
      [&ctx] { stepMemoryChannel(ctx, -1); },  // Alt+PgDn
      [&ctx] { stepMemoryChannel(ctx, 1); },   // Alt+PgUp
      step(-0.01),                             // Shift+PgDn
      step(0.01),                              // Shift+PgUp
  };
  for (int b = 1; b <= kBindingCount; ++b) {
    ev.bind(bindingSource(b), handlers[b - 1]);
    ev.set(bindingSource(b), SourceState::kOn);
  }
}

// The launch: the "Working" notice and the soft-key labels; the settings the configuration file
// may change (flags, pacing count, COM port, scan list, book) back to their start values; the
// configuration read; then the clock set.
void launch(Context& ctx) {
  ctx.platform.printer.setWidth(132);
  ScreenBuffer& s = ctx.screen;
  s.color(kWhite, kBlack);
  s.clear();
  s.showCursor(false);
  s.locate(12, 12);
  s.print("Working . . .");
  ctx.waits.present();  // shown while the tables are built and the configuration is read
  tellOfKeptSettings(ctx);
  tellOfKeptContacts(ctx);
  ctx.session.portStepReached = false;
  s.setSoftKeyLabels(softKeyLabels());
  ctx.radio.memoryChannel = 0;
  ctx.session.configChanged = false;
  ctx.session.pacingCount = 0;
  ctx.session.comPort = 1;
  ctx.session.monitorOn = false;
  ctx.session.hardwareScanOn = false;
  ctx.radio.entryInKhz = false;
  ctx.scan = ScanList{};
  ctx.book = MemoryBook{};
  loadConfiguration(ctx);  // a missing file is recovered from by going on at the port step
  setClock(ctx, Location::kSetClockAtStart, Location::kSetDateAtStart);
}

// The key bindings, the timer switched on and the main menu: the re-entry point after a recovery
// that keeps the port open.
[[noreturn]] void bindAndRun(Context& ctx) {
  // What was typed before this step is ordinary input or an occurrence as the bindings stood;
  // switching them on must not make bound keys of it.
  ctx.waits.takeTypedKeys();
  bindKeys(ctx);
  ctx.waits.setTimer(SourceState::kOn);
  // Served only when the rig server is bound to it (sharing asked for); on with the keys.
  ctx.events().set(kSharingSource, SourceState::kOn);
  mainMenu(ctx);
}

void runFrom(Context& ctx, Phase phase, PortPathFor portPath) {
  switch (phase) {
    case Phase::kLaunch:
      launch(ctx);
      [[fallthrough]];
    case Phase::kSerialPort:
      openPort(ctx, portPath);
      [[fallthrough]];
    case Phase::kKeyBinding:
      bindAndRun(ctx);
  }
}

Phase phaseFor(ReEntryPoint point) {
  return point == ReEntryPoint::kSerialPort ? Phase::kSerialPort : Phase::kKeyBinding;
}

}  // namespace

void openPort(Context& ctx, PortPathFor portPath) {
  ScreenBuffer& s = ctx.screen;
  // Only exactly 1 is the first port; a hand-edited value in between opens the second, and the
  // message names the port that is opened.
  const int port = ctx.session.comPort == 1 ? 1 : 2;
  ctx.waits.beep();
  s.showCursor(false);
  s.locate(12, 12);
  s.print("Opening COM port " + numberField(port, 2));
  ctx.waits.pauseSeconds(1);
  ctx.session.portStepReached = true;
  ctx.platform.serial.open(portPath(port), Location::kOpenPort);
  // A save that failed on the way out can lead back here: the port is in use again.
  ctx.session.portClosedForGood = false;
  listenForFrames(ctx);
  resumeReception(ctx.events());
  // The timer keeps its state: off at launch and after a serial I/O error, on through the other
  // recoveries, so its 10-second rhythm and a refresh due meanwhile survive them.
  ctx.events().bind(kTimerSource, [&ctx] {
    showClock(ctx);
    checkSilence(ctx);
  });
  ctx.session.receptionStopped = false;
}

namespace {

int finish(Context& ctx, const ProgramEnd& end) {
  keepUnsavedSettings(ctx, unsavedSettingsDirectories());
  return end.exitCode;
}

}  // namespace

int runQuillon(Context& ctx, PortPathFor portPath) {
  Phase phase = Phase::kLaunch;
  for (;;) {
    try {
      runFrom(ctx, phase, portPath);
    } catch (const Failure& failure) {
      try {
        phase = phaseFor(recoverFromError(ctx, failure));
      } catch (const ProgramEnd& end) {
        return finish(ctx, end);
      }
    } catch (const ReEntry& reentry) {
      phase = phaseFor(reentry.point);
    } catch (const ProgramEnd& end) {
      return finish(ctx, end);
    }
  }
}

}  // namespace quillon
