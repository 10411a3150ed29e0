#include "radiolink/trace.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "core/clock.hpp"
#include "radiolink/frames.hpp"

namespace quillon {

namespace {

// Indexed by the command byte 00 to 0E.
constexpr std::array<std::string_view, 15> kCommandNames = {
    "------> Frequency Set (Transceive mode)",
    "------> Mode Set (Transceive mode)",
    "------> Band Edge Read",
    "------> Frequency Read",
    "------> Mode Read",
    "------> Frequency Set",
    "------> Mode Set",
    "------> VFO Set",
    "------> Memory Channel Set",
    "------> Memory Write",
    "------> Memory <-> VFO",
    "------> Memory Clear",
    "------> Offset Read",
    "------> Offset Write",
    "------> Scan Start/Stop",
};
// The misspelling is the name the monitor files have always carried.
constexpr std::string_view kUnknownCommand = "------> Unkown";

constexpr int kReceivedRow = 2;
constexpr size_t kReceivedWidth = 44;
constexpr int kTimeRow = 3;
constexpr int kReceptionTimeCol = 10;

// One line of the file: its text and the carriage return and line feed that end it.
std::string monitorRecord(std::string_view lead, std::string_view text) {
  std::string record;
  record.reserve(lead.size() + text.size() + 2);
  record.append(lead).append(text).append("\r\n");
  return record;
}

}  // namespace

std::string_view commandName(uint8_t command) {
  return command < kCommandNames.size() ? kCommandNames[command] : kUnknownCommand;
}

void writeMonitorLine(Context& ctx, std::string_view line, Location loc) {
  // The file is open exactly while monitoring is on; a caller that traces with it closed has
  // nothing to write to.
  if (!ctx.monitorFile) return;
  ctx.monitorFile->write(monitorRecord({}, line), loc);
}

void traceCommand(Context& ctx, uint8_t command, std::span<const uint8_t> frame) {
  writeMonitorLine(ctx, commandName(command), Location::kTraceCommand);
  writeMonitorLine(ctx, "----------> " + civ::forwardText(frame), Location::kTraceCommand);
}

void showSendTime(Context& ctx) {
  // Nine blanks also wipe the time of the last reception.
  ctx.screen.locate(kTimeRow, 1);
  ctx.screen.print(timeText(ctx) + std::string(9, ' '));
  ctx.screen.locate(kTimeRow + 1, 1);
}

void showReceptionTime(Context& ctx) {
  const TimeChars time = timeChars(ctx);
  const std::string_view text(time.data(), time.size());
  ScreenBuffer& s = ctx.screen;
  // Every run of reception shows it, and within a second it is the same text: when it is there
  // already, in the colours in effect, with the cursor where writing it would leave it, the
  // screen stays as it is and the renderer has nothing to look at.
  const int after = kReceptionTimeCol + static_cast<int>(text.size());
  if (s.row() == kTimeRow && s.col() == after && s.shows(kTimeRow, kReceptionTimeCol, text)) return;
  s.locate(kTimeRow, kReceptionTimeCol);
  s.print(text);
}

void traceReceived(Context& ctx, std::string_view receivedText) {
  // A wake-up can bring many frames: their lines go out together before the program waits
  // again (or with the next line written at once), in one write.
  if (ctx.monitorFile) {
    ctx.monitorFile->queue(monitorRecord("<------ ", receivedText), Location::kTraceReceived);
  }
  // Row 2 from column 1: the text and its length as a number printed on its own (a blank before
  // and after its digits), then blanks to column 44 over what the frame before left there, all
  // in one print. A long text (noise without end bytes) would run on over the rows below; the
  // screen shows what fits on the row, the file keeps it whole.
  std::array<char, ScreenBuffer::kCols> row;
  size_t used = 0;
  auto put = [&row, &used](std::string_view part) {
    const size_t n = std::min(part.size(), row.size() - used);
    std::copy_n(part.data(), n, row.data() + used);
    used += n;
  };
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, receivedText.size()).ptr;
  put(receivedText);
  put(" ( ");
  put(std::string_view(digits, static_cast<size_t>(end - digits)));
  put(" )");
  const size_t shown = used;
  if (used < kReceivedWidth) {
    std::fill(row.data() + used, row.data() + kReceivedWidth, ' ');
    used = kReceivedWidth;
  }
  ctx.screen.locate(kReceivedRow, 1);
  ctx.screen.print(std::string_view(row.data(), used));
  // The cursor stays after the text, as it does when the blanks go first.
  if (shown < used) ctx.screen.locate(kReceivedRow, 1 + static_cast<int>(shown));
}

}  // namespace quillon
