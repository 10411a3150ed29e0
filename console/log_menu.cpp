#include "console/log_menu.hpp"

#include <array>

#include "control/line_editor.hpp"
#include "control/tuning.hpp"
#include "core/clock.hpp"
#include "core/format.hpp"
#include "core/prompt_row.hpp"
#include "radiolink/radio_catalog.hpp"
#include "records/kept_files.hpp"
#include "records/log_views.hpp"
#include "records/station_log.hpp"

namespace quillon {

namespace {

constexpr int kChoiceRow = 12;
constexpr int kChoiceCol = 44;
constexpr int kPromptRow = 23;

void drawLogMenu(Context& ctx) {
  ScreenBuffer& screen = ctx.screen;
  screen.color(kWhite, kBlack);
  screen.clear();
  screen.showSoftKeys(true);

  screen.color(kCyan, kBlue);
  screen.locate(1, 1);
  screen.print(titleLine(ctx));
  screen.locate(2, 1);
  screen.print(kSecondTitle);

  // The heading holds the radio's name, so its starting column is worked out from its length.
  const std::string heading = logMenuHeading(ctx);
  screen.color(kBrightWhite, kBlue);
  screen.locate(4, centredColumn(static_cast<int>(heading.size())));
  screen.print(heading);

  static constexpr std::array<const char*, 5> kItems = {
      " 1.  Print Log (132 Wide)", " 2.  Purge Log", " 3.  Log current station",
      " 4.  Display to Screen", " 9.  Return to Main Menu"};
  screen.color(kMagenta, kBlue);
  for (size_t i = 0; i < kItems.size(); ++i) {
    screen.locate(6 + static_cast<int>(i), 25);
    screen.print(kItems[i]);
  }

  screen.color(kYellow, kBlue);
  screen.locate(kChoiceRow, 25);
  screen.print("Input Menu Choice: ");

  readMode(ctx);
  readFrequency(ctx);
}

// The prompts of a contact, in their order, and the field each answer goes to.
struct ContactPrompt {
  const char* text;
  std::string LogRecord::*field;
};
constexpr std::array<ContactPrompt, 5> kContactPrompts = {{
    {"Call worked", &LogRecord::call},
    {" RST - Sent", &LogRecord::reportSent},
    {" RST - Recv'd", &LogRecord::reportReceived},
    {" QTH", &LogRecord::qth},
    {"Name/Comments", &LogRecord::name},
}};

// typed holds the line as far as it went, however the input ends.
void askAnswer(Context& ctx, const char* prompt, std::string& typed) {
  blankPromptRow(ctx.screen, kPromptRow);
  ctx.screen.locate(kPromptRow, 1);
  ctx.screen.print(std::string(prompt) + "? ");
  ctx.waits.readAnswerInto(typed);
}

}  // namespace

std::string logMenuHeading(Context& ctx) {
  return "[ LOG MENU " + radioNameFor(ctx.radio.address) + " ]";
}

std::string promptedAnswer(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  // An answer of nothing but blanks becomes an empty field.
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    // With no closing quote find gives npos and substr keeps the rest of the line; the comma case
    // below works the same way. So "Bob, Ohio" in quotes stays whole, while Bob, Ohio without them
    // becomes Bob.
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

void logMenu(Context& ctx) {
  drawLogMenu(ctx);
  for (;;) {
    ctx.screen.showCursor(false);
    ctx.screen.locate(kChoiceRow, kChoiceCol);
    ctx.screen.print(std::string(1, kFullBlock));
    // The width is 80 - 44 = 36 columns, so the editor takes up to 35 characters and the blank
    // after them ends in column 79.
    const std::string choice = lineEditor(ctx, kChoiceRow, kChoiceCol, 80 - kChoiceCol);
    if (choice == "1") {
      printLog(ctx);
    } else if (choice == "2") {
      purgeLog(ctx);
    } else if (choice == "3") {
      logStation(ctx);
    } else if (choice == "4") {
      displayLog(ctx);
      drawLogMenu(ctx);
    } else if (choice == "9" || choice == "\x1b" || choice == "\r") {
      return;
    }
  }
}

namespace {

// Why a contact did not reach STATION.LOG, and so what the operator is told to do with it.
struct KeptWording {
  const char* subject;   // the contact, on standard error
  const char* nowhere;   // the report's advice when no file took it
  const char* whatToDo;  // with the kept line, on the report
  const char* then;      // the same, on standard error
};
constexpr KeptWording kLogRefused = {
    "the contact being logged", "The contact could not be logged or kept anywhere",
    "add its line to STATION.LOG when the disk has room", "add its line to STATION.LOG"};
// Its line may lack what was still to be asked.
constexpr KeptWording kCutOff = {
    "the contact cut off while being logged", "The contact being logged could not be kept anywhere",
    "complete its line and add it to STATION.LOG", "complete its line and add it to STATION.LOG"};

// The contact typed is the operator's work: when STATION.LOG cannot take it, or its logging is
// cut off (the radio's device gone, an error, the end of the run), it goes to a file of its own,
// which the failure's report and the line after the run name. Where no file takes it, the line
// after the run holds the record itself.
void keepContact(Context& ctx, const LogRecord& record, const KeptWording& words) {
  const std::string line = recordLine(record);
  const std::string name = keptFileName(kKeptContactPrefix, ctx.platform.wall.utcSeconds());
  int firstError = 0;
  const std::string path =
      keepText(ctx, name, line, keepingDirectories(), Location::kLogAppendWrite, firstError);
  if (path.empty()) {
    ctx.session.reportAdvice = std::string(words.nowhere) + " (error " +
                               std::to_string(firstError) +
                               "); its record is on standard error when the program has ended";
    ctx.exitNotices.push_back(std::string(words.subject) +
                              " could not be kept; its record: " + line.substr(0, line.size() - 2));
    return;
  }
  ctx.session.reportAdvice = "The contact being logged is kept in " + path + "; " + words.whatToDo;
  ctx.exitNotices.push_back(std::string(words.subject) + " is in " + path + "; " + words.then);
}

bool anythingTyped(const LogRecord& r) {
  for (const ContactPrompt& p : kContactPrompts) {
    if (!(r.*p.field).empty()) return true;
  }
  return false;
}

// What a record written now carries besides the answers.
void stampRecord(Context& ctx, LogRecord& record) {
  record.date = dateText(ctx);
  record.time = timeText(ctx);
  record.frequency = ctx.radio.frequency;
}

}  // namespace

void logStation(Context& ctx) {
  readModeName(ctx);
  // Taken now: a late mode report during the frequency read would put a label back.
  const std::string mode = ctx.radio.modeText;
  readFrequency(ctx);
  auto file = ctx.platform.files.openAppend(kStationLogName, Location::kLogAppendOpen);

  LogRecord record;
  record.mode = mode;
  // Anything may end the prompts before the record is written: a failure (its recovery
  // abandons this operation even when the run goes on), a bound key that ends the run, a
  // signal. What was typed by then, the answer being typed with it, is kept.
  std::string typed;
  const ContactPrompt* asking = nullptr;
  try {
    for (const ContactPrompt& prompt : kContactPrompts) {
      asking = &prompt;
      askAnswer(ctx, prompt.text, typed);
      record.*prompt.field = promptedAnswer(typed);
    }
  } catch (...) {
    record.*asking->field = promptedAnswer(typed);
    if (anythingTyped(record)) {
      stampRecord(ctx, record);
      keepContact(ctx, record, kCutOff);
    }
    throw;
  }
  blankPromptRow(ctx.screen, kPromptRow);

  stampRecord(ctx, record);
  try {
    appendRecord(*file, record, Location::kLogAppendWrite);
    blankPromptRow(ctx.screen, kPromptRow);
    file->close(Location::kLogAppendWrite);
  } catch (const Failure&) {
    keepContact(ctx, record, kLogRefused);
    throw;
  }
}

void purgeLog(Context& ctx) {
  ctx.platform.files.remove(kStationLogName, Location::kLogPurge);
}

}  // namespace quillon
