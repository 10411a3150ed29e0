// Shows and prints arbitrary STATION.LOG content. Both views must get through any file, and the
// work they do must follow from the number of records in it: one "Press ENTER" answer per screen,
// and a printout whose size is bounded by its records and pages.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/log_menu.hpp"
#include "records/log_layout.hpp"
#include "records/log_views.hpp"
#include "records/station_log.hpp"
#include "unit/core/fake_platform.hpp"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "station_log_fuzz: %s\n", what);
    std::abort();
  }
}

size_t recordsIn(const std::string& content) {
  quillon::test::FakeInputFile file(content);
  quillon::LogReader reader(file);
  quillon::LogRecord record;
  size_t n = 0;
  while (reader.next(record)) {
    ++n;
    check(n <= content.size(), "more records than bytes");
  }
  return n;
}

size_t pages(size_t records, size_t perPage) {
  return (records + perPage - 1) / perPage;
}

// The widest a printed record line can be: 129 columns, more only when a huge frequency is
// written whole after its "%".
constexpr size_t kMaxPrintedLine = 129 + 2 + 330;
constexpr size_t kMaxPrintedHeader = 6 * 140;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const size_t records = recordsIn(content);
  constexpr size_t kRecordsPerScreen = quillon::kScreenPageLength - quillon::kHeaderLines;
  constexpr size_t kRecordsPerPage = quillon::kPrintPageLength - quillon::kHeaderLines;

  quillon::test::Rig rig;
  rig.files.contents[quillon::kStationLogName] = content;

  // One Enter per wait, so the answers left over tell how many prompts there were.
  const size_t answers = size / kRecordsPerScreen + 2;
  for (size_t i = 0; i < answers; ++i) {
    rig.keys.type("\r");
    rig.keys.pause();
  }
  quillon::displayLog(rig.ctx);
  size_t left = 0;
  for (int b : rig.keys.bytes) left += b == '\r';
  const size_t prompts = answers - left;
  check(prompts == std::max<size_t>(1, pages(records, kRecordsPerScreen)),
        "not one prompt per screen");
  for (int row = 1; row <= quillon::ScreenBuffer::kRows; ++row) {
    check(rig.screen.text(row).size() == quillon::ScreenBuffer::kCols, "a screen row of odd size");
  }

  quillon::printLog(rig.ctx);
  check(rig.printer.jobs == 1, "not one print job");
  const size_t printedPages = pages(records, kRecordsPerPage);
  check(rig.printer.output.size() <=
            records * kMaxPrintedLine + printedPages * kMaxPrintedHeader + printedPages + 1,
        "printout larger than its records and pages");
  check(rig.files.contents.size() == 1 && rig.files.contents[quillon::kStationLogName] == content,
        "the views changed the files");
  return 0;
}
