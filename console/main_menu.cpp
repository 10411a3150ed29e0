// The main menu loop, its dispatch table and the console's own menu actions.

#include "console/main_menu.hpp"

#include <memory>
#include <string>

#include "console/frequency_menu.hpp"
#include "console/leaving.hpp"
#include "console/log_menu.hpp"
#include "console/main_screen.hpp"
#include "console/radio_menu.hpp"
#include "control/frequency_entry.hpp"
#include "control/memory_book.hpp"
#include "control/memory_ops.hpp"
#include "control/scan.hpp"
#include "control/tuning.hpp"
#include "core/clock.hpp"
#include "platform/pure/keys.hpp"
#include "radiolink/radio_catalog.hpp"
#include "radiolink/reply_watch.hpp"
#include "radiolink/trace.hpp"
#include "radiolink/transmit.hpp"
#include "rigshare/status_line.hpp"

namespace quillon {

namespace {

constexpr int kInputRow = 15;
constexpr int kInputCol = 57;
// The terminal's usual key for drawing the screen again.
constexpr uint8_t kCtrlL = 0x0C;

struct MenuChoice {
  char key;
  void (*action)(Context&);
  AfterAction after;
};

void resetPacingCount(Context& ctx) {
  ctx.session.pacingCount = 0;
  // Whatever else wrote over the terminal (a wall message, a stray program) goes too.
  ctx.screen.requestRepaint();
}
void setTime(Context& ctx) {
  setClock(ctx);
}

constexpr MenuChoice kChoices[] = {
    {'1', memoryMode, AfterAction::kNextKey},
    {'2', memoryChannelPrompt, AfterAction::kNextKey},
    {'3', memoryWrite, AfterAction::kNextKey},
    {'4', memoryToVfo, AfterAction::kNextKey},
    {'5', memoryClear, AfterAction::kNextKey},
    {'6', frequencyMenu, AfterAction::kRedraw},
    {'7', setTrMemories, AfterAction::kRedraw},
    {'8', captureEntry, AfterAction::kNextKey},
    {'9', scanProgramMemory, AfterAction::kNextKey},
    {'f', setFrequency, AfterAction::kNextKey},
    {'d', commandShell, AfterAction::kRedraw},
    {'=', copyVfoAToB, AfterAction::kNextKey},
    {'b', readBandEdges, AfterAction::kNextKey},
    {'o', readOffset, AfterAction::kNextKey},
    {'w', writeOffset, AfterAction::kNextKey},
    {'c', resetPacingCount, AfterAction::kRearmAndRedraw},
    {'r', radioMenu, AfterAction::kRedraw},
    {'t', setTime, AfterAction::kNextKey},
    {'s', toggleHardwareScan, AfterAction::kNextKey},
    {'l', logMenu, AfterAction::kRedraw},
    {'k', toggleReception, AfterAction::kNextKey},
    {'x', toggleMonitor, AfterAction::kNextKey},
};

// Writes one character at the input position in the working colours.
void writeAtInput(ScreenBuffer& screen, char c) {
  screen.color(kYellow, kBlue);
  screen.printAt(kInputRow, kInputCol, std::string(1, c));
}

// Undoes a half-opened monitor file unless the opening got through.
class MonitorOpening {
 public:
  explicit MonitorOpening(Context& ctx) : ctx_(ctx) {}
  ~MonitorOpening() {
    if (done_) return;
    ctx_.session.monitorOn = false;
    ctx_.monitorFile.reset();
  }
  MonitorOpening(const MonitorOpening&) = delete;
  MonitorOpening& operator=(const MonitorOpening&) = delete;
  void done() { done_ = true; }

 private:
  Context& ctx_;
  bool done_ = false;
};

}  // namespace

void toggleReception(Context& ctx) {
  SessionState& f = ctx.session;
  forgetSilence(ctx);
  ctx.screen.locate(3, 1);
  if (f.receptionStopped) {
    f.receptionStopped = false;
    resumeReception(ctx.events());
    ctx.screen.print("COM GOING  ");
  } else {
    // The operator stops the port: a transmitter a sharing program keyed goes off first.
    if (ctx.radio.transmitting) {
      keyTransmitter(ctx, false, {});
      setSharingStatus(ctx, ctx.sharingStatus);
    }
    f.receptionStopped = true;
    holdReception(ctx.events());
    ctx.screen.locate(3, 1);
    ctx.screen.print("COM STOPPED");
  }
  ctx.screen.locate(4, 1);
}

void toggleMonitor(Context& ctx) {
  if (ctx.session.monitorOn) {
    ctx.screen.locate(2, 1);
    ctx.screen.print(std::string(44, ' '));
    // The flag and the file go first, so a failing close cannot leave monitoring half on.
    std::unique_ptr<OutputFile> file = std::move(ctx.monitorFile);
    ctx.session.monitorOn = false;
    if (file) file->close(Location::kMonitorClose);
    return;
  }
  MonitorOpening opening(ctx);
  ctx.monitorFile = ctx.platform.files.openAppend(kMonitorFileName, Location::kMonitorOpen);
  ctx.session.monitorOn = true;
  writeMonitorLine(ctx, kMonitorSeparator, Location::kMonitorHeader);
  writeMonitorLine(ctx, dateText(ctx) + "    " + timeText(ctx), Location::kMonitorHeader);
  writeMonitorLine(ctx, kMonitorSeparator, Location::kMonitorHeader);
  opening.done();
}

AfterAction dispatchMenuKey(Context& ctx, uint8_t key) {
  if (key == kEsc) quitProgram(ctx);
  // The terminal's usual redraw key; it stays a frequency read as well.
  if (key == kCtrlL) ctx.screen.requestRepaint();
  for (const MenuChoice& choice : kChoices) {
    if (static_cast<uint8_t>(choice.key) == key) {
      choice.action(ctx);
      return choice.after;
    }
  }
  readFrequency(ctx);
  readMode(ctx);
  return AfterAction::kNextKey;
}

void mainMenu(Context& ctx) {
  for (;;) {
    drawMainScreen(ctx);
    for (AfterAction after = AfterAction::kNextKey; after == AfterAction::kNextKey;) {
      const uint8_t key = ctx.waits.waitCharKey();
      writeAtInput(ctx.screen, static_cast<char>(key));
      after = dispatchMenuKey(ctx, key);
      writeAtInput(ctx.screen, kFullBlock);
      if (after == AfterAction::kRearmAndRedraw) throw ReEntry{ReEntryPoint::kKeyBinding};
    }
  }
}

}  // namespace quillon
