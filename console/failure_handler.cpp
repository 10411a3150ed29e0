#include "console/failure_handler.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/events.hpp"
#include "core/format.hpp"
#include "platform/pure/visible_text.hpp"
#include "platform/serial/com_ports.hpp"
#include "radiolink/trace.hpp"
#include "radiolink/transmit.hpp"
#include "records/config_file.hpp"
#include "rigshare/status_line.hpp"

namespace quillon {

namespace {

// Beyond this many absorbed serial errors the next one ends the run.
constexpr int kMaxAbsorbed = 10;
constexpr int kBeepGapTicks = 8;
constexpr int kExitFailure = 1;

void beeps(Context& ctx, int n) {
  for (int i = 0; i < n; ++i) {
    ctx.waits.beep();
    ctx.waits.pauseTicks(kBeepGapTicks);
  }
}

// From a report's first beep to its Enter. The report waits for an operator who may be away:
// a transmitter a sharing program keyed goes off before it, and no client's request is carried
// out while it stands; what waits, the request the failure cut off among it, is answered as it
// comes up, even with the Enter typed ahead.
class StandingReport {
 public:
  explicit StandingReport(Context& ctx) : ctx_(ctx) {
    ctx_.session.reportStanding = true;
    if (ctx_.radio.transmitting) {
      unkeyBeforeReport(ctx_);
      setSharingStatus(ctx_, ctx_.sharingStatus);
    }
    ctx_.waits.keepSharingSafe();
  }
  ~StandingReport() { ctx_.session.reportStanding = false; }
  StandingReport(const StandingReport&) = delete;
  StandingReport& operator=(const StandingReport&) = delete;

 private:
  Context& ctx_;
};

std::string locationField(Location l) {
  return numberField(locationNumber(l), 6);
}

// The port the run actually opened: exactly 1 is the first, anything else the second.
int portNumber(const Context& ctx) {
  return ctx.session.comPort == 1 ? 1 : 2;
}

// A line of a report that ends the run: on the screen, and kept for standard error, since
// leaving the alternate screen or clearing it on the way out takes the report with it.
void reportLine(Context& ctx, int row, const std::string& text) {
  ctx.screen.printAt(row, 1, text);
  ctx.exitNotices.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
}

// A prompt answered with Enter; the line itself is not used.
void waitForEnter(Context& ctx, int row, const std::string& prompt) {
  ctx.screen.printAt(row, 1, prompt);
  ctx.waits.readLine();
}

ReEntryPoint fileNotFound(Context& ctx) {
  if (ctx.session.portStepReached) return ReEntryPoint::kKeyBinding;
  // The configuration file is missing at start-up: go on as with an empty one, and offer to
  // write it at the end.
  ctx.session.configChanged = true;
  emptyConfiguration(ctx);
  return ReEntryPoint::kSerialPort;
}

bool isPrinting(Location l) {
  return l == Location::kPrintLogOpen || l == Location::kPrintLogWrite;
}

ReEntryPoint deviceTimeout(Context& ctx, const Failure& f) {
  const StandingReport standing(ctx);
  if (isPrinting(f.location)) {
    // The report cannot say that no printer command exists; the line after the run can, once.
    const std::string advice = ctx.platform.printer.failureAdvice();
    if (!advice.empty() && std::find(ctx.exitNotices.begin(), ctx.exitNotices.end(), advice) ==
                               ctx.exitNotices.end()) {
      ctx.exitNotices.push_back(advice);
    }
  }
  beeps(ctx, 2);
  ctx.screen.color(kBlack, kWhite);
  ctx.screen.clear();
  ctx.screen.printAt(2, 1, "Com Device time out at PC Counter " + locationField(f.location));
  waitForEnter(ctx, 3, "Press ENTER to resume");
  ctx.screen.color(kYellow, kBlue);
  ctx.platform.serial.close();
  ctx.session.configChanged = true;
  return ReEntryPoint::kSerialPort;
}

[[noreturn]] void tooManyErrors(Context& ctx, const Failure& f) {
  const StandingReport standing(ctx);
  beeps(ctx, 3);
  ctx.screen.color(kBlack, kWhite);
  ctx.screen.clear();
  reportLine(ctx, 1, "Too many errors (57) on COM port... Aborting......");
  reportLine(
      ctx, 3,
      "Device error " + numberField(f.number, 3) + " at PC Counter " + locationField(f.location));
  reportLine(
      ctx, 5,
      "Check to make sure the interface is connected to COM " + numberField(portNumber(ctx), 1));
  reportLine(ctx, 6, "And is powered.");
  waitForEnter(ctx, 8, " Press ENTER to return to DOS");
  ctx.screen.color(kYellow, kBlue);
  throw ProgramEnd{kExitFailure};
}

ReEntryPoint deviceIoError(Context& ctx, const Failure& f) {
  if (ctx.session.pacingCount > kMaxAbsorbed) tooManyErrors(ctx, f);
  if (ctx.session.monitorOn) {
    writeMonitorLine(ctx, kMonitorSeparator, Location::kRecoveryMonitor);
    writeMonitorLine(ctx, "ERROR 57: Device error at PC counter " + locationField(f.location),
                     Location::kRecoveryMonitor);
    writeMonitorLine(ctx, kMonitorSeparator, Location::kRecoveryMonitor);
  }
  ++ctx.session.pacingCount;
  ctx.platform.serial.close();
  for (int b = 1; b <= kBindingCount; ++b) ctx.events().set(bindingSource(b), SourceState::kOff);
  ctx.waits.setTimer(SourceState::kOff);
  return ReEntryPoint::kSerialPort;
}

// Advice for the two ways opening the port usually goes wrong on this platform. Written below
// the prompt so the report's own lines stay where they are.
std::string portAdvice(const Context& ctx, const Failure& f) {
  if (f.location != Location::kOpenPort) return {};
  const std::string n = std::to_string(portNumber(ctx));
  const std::string device = visibleText(comPortPath(portNumber(ctx)));
  if (f.number == err::kDeviceUnavailable) {
    return "No serial device " + device + " for COM " + n + " (QUILLON_COM" + n + " names another)";
  }
  if (f.number == err::kPermissionDenied) {
    return "No permission to open " + device + ": add the user to the dialout group";
  }
  return {};
}

// Rows of at most `width` columns, broken at blanks; a word longer than a row (a long device
// path) is broken where the row ends.
std::vector<std::string> wrapped(std::string_view text, size_t width) {
  std::vector<std::string> rows;
  while (!text.empty()) {
    if (text.size() <= width) {
      rows.emplace_back(text);
      break;
    }
    size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) {
      rows.emplace_back(text.substr(0, width));
      text.remove_prefix(width);
    } else {
      rows.emplace_back(text.substr(0, cut));
      text.remove_prefix(cut);
    }
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return rows;
}

[[noreturn]] void fatal(Context& ctx, const Failure& f) {
  const StandingReport standing(ctx);
  beeps(ctx, 2);
  ctx.screen.color(kBrightWhite, kLightRed, kLightRed);
  ctx.screen.clear();
  reportLine(
      ctx, 1,
      "FATAL ERROR " + numberField(f.number, 3) + " at PC Counter " + locationField(f.location));
  int row = 2;
  if (ctx.session.deviceCode > 0) {
    // The device name comes from outside; standard error gets it made visible.
    reportLine(ctx, row++,
               "Critical error " + numberField(ctx.session.deviceCode, 2) + " occurred with " +
                   textField(ctx.session.deviceName, 13));
  }
  const int promptRow = row;
  // The device itself knows best what went wrong (who holds it, who may use it); the error
  // number alone is the fallback. Repeated after the screen is gone, where it cannot be cut.
  std::string advice;
  if (f.location == Location::kOpenPort) {
    advice = ctx.platform.serial.openAdvice();
    if (advice.empty()) advice = portAdvice(ctx, f);
    if (!advice.empty()) ctx.exitNotices.push_back(advice);
  }
  // Where the work the failure cut off was kept; the line after the run says it already.
  if (advice.empty()) advice = ctx.session.reportAdvice;
  int adviceRow = promptRow + 2;
  for (const std::string& line : wrapped(advice, ScreenBuffer::kCols - 1)) {
    if (adviceRow >= ScreenBuffer::kRows) break;  // the soft-key line; stderr has it whole
    ctx.screen.printAt(adviceRow++, 1, line);
  }
  waitForEnter(ctx, promptRow, "Press ENTER to continue");
  ctx.screen.color(kYellow, kBlue);
  ctx.screen.clear();
  throw ProgramEnd{kExitFailure};
}

ReEntryPoint recover(Context& ctx, const Failure& f) {
  switch (f.number) {
    case err::kFileNotFound:
      return fileNotFound(ctx);
    case err::kDeviceTimeout:
      return deviceTimeout(ctx, f);
    case err::kDeviceIo:
      return deviceIoError(ctx, f);
    default:
      fatal(ctx, f);
  }
}

void rememberDeviceReport(Context& ctx, const Failure& f) {
  if (f.deviceCode > 0) {
    ctx.session.deviceCode = f.deviceCode;
    ctx.session.deviceName = f.device;
  }
}

// A failure while recovering is not recovered from: report both and end.
[[noreturn]] void failedWhileRecovering(Context& ctx, const Failure& first, const Failure& inner) {
  const StandingReport standing(ctx);
  ctx.screen.color(kBrightWhite, kLightRed, kLightRed);
  ctx.screen.clear();
  reportLine(ctx, 1,
             "Error " + numberField(inner.number, 3) + " at PC Counter " +
                 locationField(inner.location) + " while recovering from error " +
                 numberField(first.number, 3));
  waitForEnter(ctx, 2, "Press ENTER to end");
  ctx.screen.color(kYellow, kBlue);
  ctx.screen.clear();
  throw ProgramEnd{kExitFailure};
}

}  // namespace

ReEntryPoint recoverFromError(Context& ctx, const Failure& failure) {
  rememberDeviceReport(ctx, failure);
  try {
    const ReEntryPoint next = recover(ctx, failure);
    ctx.session.reportAdvice.clear();  // it belonged to this failure, which had no report
    return next;
  } catch (const Failure& inner) {
    rememberDeviceReport(ctx, inner);
    failedWhileRecovering(ctx, failure, inner);
  }
}

}  // namespace quillon
