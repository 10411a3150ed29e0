#include "console/leaving.hpp"

#include <string>

#include "control/line_editor.hpp"
#include "radiolink/transmit.hpp"
#include "records/config_file.hpp"

namespace quillon {

namespace {

// Takes the terminal back from the shell however the shell step ends.
class DisplayResume {
 public:
  explicit DisplayResume(Display& display) : display_(display) {}
  ~DisplayResume() { display_.resume(); }
  DisplayResume(const DisplayResume&) = delete;
  DisplayResume& operator=(const DisplayResume&) = delete;

 private:
  Display& display_;
};

// The save answer: 'y' saves, 'n' does not, anything else asks again.
char saveAnswer(Context& ctx) {
  constexpr int kRow = 21;
  for (;;) {
    ctx.screen.clear();
    ctx.waits.beep();
    ctx.screen.locate(kRow, 1);
    ctx.screen.print("Configuration/Memories have been updated, Save them? (Y/N)");
    const std::string answer = lineEditor(ctx, kRow, 59, 21);
    const char first = answer.empty() ? '\0' : answer.front();
    if (first == 'y' || first == 'Y') return 'y';
    if (first == 'n' || first == 'N') return 'n';
  }
}

}  // namespace

void commandShell(Context& ctx) {
  unkeyBeforeLongStep(ctx);
  ctx.screen.showSoftKeys(false);
  ctx.screen.clear();
  ctx.screen.print("Type EXIT at DOS Prompt to return to Quillon");
  ctx.screen.newline();
  ctx.waits.present();
  // Keys typed ahead of the shell belong to it, not to the menu afterwards.
  ctx.waits.discardTypeahead();
  ctx.platform.display.suspend();
  DisplayResume resume(ctx.platform.display);
  // One step: no event is served while the shell runs; what occurs is served after it.
  ctx.platform.shell.run(Location::kShell);
}

void quitProgram(Context& ctx) {
  ctx.platform.serial.close();
  // Keys still work during the save question, but what they would send has nowhere to go.
  ctx.session.portClosedForGood = true;
  if (ctx.session.configChanged && saveAnswer(ctx) == 'y') saveConfiguration(ctx);
  ctx.session.configSettled = true;
  ctx.screen.clear();
  throw ProgramEnd{0};
}

}  // namespace quillon
