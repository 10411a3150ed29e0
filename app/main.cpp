// Quillon: control of an ICOM radio over the CI-V bus from an 80x25 terminal screen.

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment_table.hpp"
#include "app/rig_sharing.hpp"
#include "app/startup.hpp"
#include "app/unkeying_port.hpp"
#include "platform/files/posix_files.hpp"
#include "platform/process/printer_command.hpp"
#include "platform/process/process_shell.hpp"
#include "platform/pure/visible_text.hpp"
#include "platform/serial/com_ports.hpp"
#include "platform/serial/line_speed.hpp"
#include "platform/serial/serial_port_posix.hpp"
#include "platform/terminal/locale_charset.hpp"
#include "platform/terminal/terminal_display.hpp"
#include "platform/terminal/terminal_guard.hpp"
#include "platform/terminal/terminal_input.hpp"
#include "platform/wait/clocks.hpp"
#include "platform/wait/poll_wait.hpp"
#include "radiolink/radio_models.hpp"
#include "radiolink/send_command.hpp"
#include "rigshare/status_line.hpp"

namespace {

constexpr std::string_view kUsageHead =
    "usage: quillon [--help | --version]\n"
    "Controls an ICOM receiver or transceiver over the CI-V bus from this terminal\n"
    "(80x25). It takes no other arguments: it works on CONFIG.QLN, STATION.LOG and\n"
    "MONITOR.QLN in the current directory.\n"
    "\n"
    "Environment:\n";

// The variables in a column of names, each meaning with its default wrapped to 79 columns.
std::string usageText() {
  constexpr size_t kWidth = 79;
  size_t nameWidth = 0;
  for (const auto& v : quillon::kEnvironment) nameWidth = std::max(nameWidth, std::strlen(v.name));
  const size_t indent = 2 + nameWidth + 2;
  std::string text(kUsageHead);
  for (const auto& v : quillon::kEnvironment) {
    std::string line = "  " + std::string(v.name);
    line.resize(indent, ' ');
    size_t column = indent;
    const std::string words = std::string(v.meaning) + "; default: " + v.fallback;
    size_t start = 0;
    bool first = true;
    while (start < words.size()) {
      size_t end = words.find(' ', start);
      if (end == std::string::npos) end = words.size();
      const size_t length = end - start;
      if (!first && column + 1 + length > kWidth) {
        line += "\n" + std::string(indent, ' ');
        column = indent;
        first = true;
      }
      if (!first) {
        line += ' ';
        ++column;
      }
      line.append(words, start, length);
      column += length;
      first = false;
      start = end + 1;
    }
    text += line + "\n";
  }
  text +=
      "\nRadios, for QUILLON_RADIO by name or by CI-V address in hex (the radio menu\n"
      "lists the first thirteen):\n";
  std::string line = " ";
  for (const quillon::RadioModel& m : quillon::radioModels()) {
    std::string name = m.name;
    if (!name.empty() && name[0] == '*') name.erase(0, 1);
    char address[8];
    std::snprintf(address, sizeof address, "%02X", m.address);
    const std::string item = " " + name + " " + address;
    if (line.size() + item.size() + 1 > kWidth) {
      text += line + "\n";
      line = " ";
    }
    line += item + (&m == &quillon::radioModels().back() ? "" : ",");
  }
  text += line + "\n";
  text += "\nSee quillon(1).\n";
  return text;
}

// The session's radio and line speed from QUILLON_RADIO and QUILLON_BAUD (unset or empty: the
// configuration file's radio, 1200 baud). A value that names nothing is one line on standard
// error; the caller ends with status 2 before the terminal is touched.
bool readSessionSettings(quillon::SessionState& session) {
  using namespace quillon;
  const char* radio = std::getenv("QUILLON_RADIO");
  if (radio != nullptr && *radio != '\0') {
    session.radioOverride = radioAddressFromText(radio);
    if (!session.radioOverride) {
      std::fprintf(stderr,
                   "quillon: QUILLON_RADIO=%s names no radio; give a model such as IC-7300 "
                   "(quillon --help lists them) or a CI-V address in hex such as 94\n",
                   visibleText(radio).c_str());
      return false;
    }
  }
  const char* baud = std::getenv("QUILLON_BAUD");
  if (baud != nullptr && *baud != '\0') {
    const std::optional<int> speed = lineSpeedFromText(baud);
    if (!speed) {
      std::fprintf(stderr,
                   "quillon: QUILLON_BAUD=%s is no line speed; give one of 300 1200 2400 4800 "
                   "9600 19200 38400 57600 115200\n",
                   visibleText(baud).c_str());
      return false;
    }
    session.lineSpeed = *speed;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillon;
  // What users try first with any program; answered before the terminal is touched.
  if (argc == 2) {
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usageText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--version" || arg == "-V") {
      std::printf("quillon %s\n", QUILLON_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  if (argc > 1) {
    std::fputs("quillon takes no arguments; it works on the files of the current directory\n",
               stderr);
    return 2;
  }
  SessionState session;
  if (!readSessionSettings(session)) return 2;
  // The keyboard is the terminal on standard input; from anything else the menu could never be
  // answered.
  if (!isatty(STDIN_FILENO)) {
    std::fputs("quillon: standard input is not a terminal; run quillon in a terminal\n", stderr);
    return 2;
  }
  // Only the character set comes from the environment: numbers on screen and in the files use the
  // point whatever LC_NUMERIC or LC_ALL would say.
  std::setlocale(LC_CTYPE, "");
  // A printer command that ends early must not kill us: its failure is reported instead.
  std::signal(SIGPIPE, SIG_IGN);

  // Before the terminal is taken, so that a port that cannot be bound is one line on stderr;
  // the program runs on without sharing then.
  std::string sharingRefused;
  std::unique_ptr<RigSharing> sharing =
      RigSharing::open(std::getenv("QUILLON_RIGCTLD"), sharingRefused);
  if (!sharingRefused.empty()) std::fprintf(stderr, "quillon: %s\n", sharingRefused.c_str());

  TerminalGuard guard;  // first: everything after it can be undone
  int status = 1;
  std::vector<std::string> exitNotices;
  try {
    SteadyClock mono;
    SystemWallClock wall;
    TerminalDisplay display(guard);
    // What each wait saw, so the keyboard and the port are read only when they have something.
    Readiness readiness;
    StdinKeyInput keys(0, &readiness);
    PosixSerialPort serial(PosixSerialPort::kWriteTimeoutMs, isPseudoTerminal, &readiness);
    serial.setLineSpeed(session.lineSpeed);
    PollWait wait(guard, mono, &readiness);
    // The run's port: whatever ends the run unkeys a transmitter keyed through it first.
    UnkeyingPort port(serial, guard, wait, mono);
    PosixFiles files;
    CommandPrinter printer;
    ProcessShell shell;
    Platform platform{display, keys, port, mono, wall, wait, files, printer, shell};
    ScreenBuffer screen;
    WaitingPoints waits(platform, screen,
                        KeyParser(terminfoKeySequences(), typedCharsetOfLocale()));
    if (const auto esc = escDelayNs(std::getenv("ESCDELAY"))) waits.setEscTimeNs(*esc);
    Context ctx(platform, screen, waits);
    ctx.session = session;
    const UnkeyingPort::Watch watch(
        port, ctx.radio, [&ctx] { setSharingStatus(ctx, ctx.sharingStatus); },
        [&ctx] { return pacingWaitNs(ctx.session.pacingCount); });
    if (sharing) sharing->attach(ctx, readiness);
    status = runQuillon(ctx, comPortPath);
    exitNotices = ctx.exitNotices;
    try {
      if (ctx.monitorFile) ctx.monitorFile->close(Location::kMonitorClose);
    } catch (const Failure&) {
      // Every record was written as it happened; nothing is left to save.
    }
    port.close();
    display.restore();
  } catch (const std::exception& e) {
    guard.restore();
    std::fprintf(stderr, "quillon: %s\n", visibleText(e.what()).c_str());
    return 1;
  } catch (...) {
    guard.restore();
    std::fputs("quillon: ended by an unexpected failure\n", stderr);
    return 1;
  }
  guard.restore();
  // Only now: on the screen these lines would be wiped with it. They carry names from outside
  // (devices, processes, files), which must not command the terminal.
  for (const std::string& line : exitNotices) {
    std::fprintf(stderr, "quillon: %s\n", visibleText(line).c_str());
  }
  if (guard.terminationSignal() == SIGQUIT) {
    // Asked for a core dump: everything is put back and kept, now die of it as asked.
    std::fflush(stderr);
    std::signal(SIGQUIT, SIG_DFL);
    std::raise(SIGQUIT);
  }
  return status;
}
