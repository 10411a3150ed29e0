#include "records/log_views.hpp"

#include "core/clock.hpp"
#include "core/prompt_row.hpp"
#include "radiolink/transmit.hpp"
#include "records/log_layout.hpp"
#include "records/station_log.hpp"

namespace quillon {

namespace {

constexpr int kNoPage = 999;
// Shown on the log menu's prompt row while the printer command has the job.
constexpr int kPrintingRow = 23;
constexpr const char* kPrintingText = "Printing . . .";

// The paging scheme both views share: a header of five lines at the top of each page, then
// record lines until the page length is reached. finishPage runs between two pages only.
template <class FinishPage, class Header, class Line>
void pageRecords(InputFile& file, int pageLength, FinishPage finishPage, Header header, Line line) {
  LogReader reader(file);
  LogRecord record;
  int lineCounter = kNoPage;
  int page = 1;
  while (reader.next(record)) {
    if (lineCounter >= pageLength) {
      if (lineCounter != kNoPage) finishPage();
      header(page);
      ++page;
      lineCounter = kHeaderLines;
    }
    line(record, lineCounter);
    ++lineCounter;
  }
}

// A screen line never runs past column 80: a wrap would land on the next row.
void showAt(ScreenBuffer& screen, int row, const std::string& text) {
  screen.printAt(row, 1, std::string_view(text).substr(0, ScreenBuffer::kCols));
}

}  // namespace

void printLog(Context& ctx) {
  auto file = ctx.platform.files.openRead(kStationLogName, Location::kLogReadOpen);
  // The printer command may take a while, and nothing else is served meanwhile: the operator
  // sees why the screen does not answer.
  ctx.screen.printAt(kPrintingRow, 1, kPrintingText);
  unkeyBeforeLongStep(ctx);
  ctx.waits.present();
  auto job = ctx.platform.printer.start(Location::kPrintLogOpen);
  auto send = [&](const std::string& bytes) { job->write(bytes, Location::kPrintLogWrite); };
  pageRecords(
      *file, kPrintPageLength, [&] { send("\x0C"); },
      [&](int page) {
        send(printedHeader(page, dateText(ctx), timeText(ctx)) + "\r\n");
        for (const char* line : kPrintedHeaderLines) send(std::string(line) + "\r\n");
      },
      [&](const LogRecord& r, int) { send(printedRecordLine(r) + "\r\n"); });
  send("\x0C");
  job->finish(Location::kPrintLogWrite);
  blankPromptRow(ctx.screen, kPrintingRow);
}

void displayLog(Context& ctx) {
  ScreenBuffer& screen = ctx.screen;
  screen.color(kYellow, kBlue);
  screen.clear();
  auto file = ctx.platform.files.openRead(kStationLogName, Location::kDisplayLogOpen);
  pageRecords(
      *file, kScreenPageLength,
      [&] {
        screen.locate(24, 1);
        screen.print("Press ENTER to continue? ");
        ctx.waits.readAnswer();
        screen.clear();
      },
      [&](int page) {
        showAt(ctx.screen, 1, screenHeader(page, dateText(ctx), timeText(ctx)));
        for (int i = 0; i < 4; ++i) showAt(ctx.screen, 2 + i, kScreenHeaderLines[i]);
      },
      [&](const LogRecord& r, int lineCounter) {
        showAt(ctx.screen, lineCounter + 1, screenRecordLine(r));
      });
  screen.locate(24, 1);
  screen.color(kLightRed, kBlue);
  screen.print("Last screen, press ENTER to return to menu.? ");
  ctx.waits.readAnswer();
}

}  // namespace quillon
