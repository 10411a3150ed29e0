#include "core/waiting_points.hpp"

#include <algorithm>

#include "core/program_flow.hpp"
#include "core/prompt_row.hpp"

namespace quillon {

namespace {
// Marks a bound key in the queue that waits for the Esc before it to be read; no modifier of a
// key the parser gives has this bit.
constexpr uint8_t kWaitsForEsc = 0x80;
// 18.2 ticks a second: tick k starts at k * 10^10 / 182 ns.
constexpr int64_t kTickNumerator = 182;
constexpr int64_t kTickDenominator = 10'000'000'000;
}  // namespace

int64_t tickAt(int64_t ns) {
  // ns * 182 stays well inside 64 bits for centuries of monotonic time.
  const int64_t scaled = ns * kTickNumerator;
  return scaled >= 0 ? scaled / kTickDenominator
                     : -((-scaled + kTickDenominator - 1) / kTickDenominator);
}

int64_t tickStartNs(int64_t tick) {
  const int64_t scaled = tick * kTickDenominator;
  return scaled >= 0 ? (scaled + kTickNumerator - 1) / kTickNumerator : scaled / kTickNumerator;
}

WaitingPoints::WaitingPoints(Platform& platform, ScreenBuffer& screen, KeyParser parser)
    : platform_(platform), screen_(screen), parser_(std::move(parser)) {}

int64_t WaitingPoints::ticks() {
  return tickAt(platform_.mono.nowNs());
}

void WaitingPoints::setTimer(SourceState state) {
  if (state != SourceState::kOff && events_.state(kTimerSource) == SourceState::kOff) {
    timerDeadlineNs_ = platform_.mono.nowNs() + kTimerPeriodNs;
  }
  events_.set(kTimerSource, state);
}

void WaitingPoints::present() {
  // The screen first: what a wake-up brought is shown before its trace is written.
  presentedVersion_ = screen_.version();
  platform_.display.present(screen_);
  if (flushQueued_) flushQueued_();
}

void WaitingPoints::beep() {
  platform_.display.beep();
}

void WaitingPoints::takeKey(const Key& key, bool behindEsc) {
  if (key.kind == Key::Kind::kUntypable) {
    // A character the screen and the files cannot hold: refused as the keyboard is typed.
    beep();
    return;
  }
  const int binding = bindingOf(key);
  // An Esc is only known for one when the next key comes, and the two arrive together: the
  // bound key waits in the queue until the Esc before it has been read, so that the two are
  // acted on in the order they were typed.
  const bool waitsForEsc =
      behindEsc && !keyQueue_.empty() && keyQueue_.back() == Key::character(kEsc);
  if (binding != 0 && !waitsForEsc && events_.occur(bindingSource(binding))) return;
  if (keyQueue_.size() < kKeyBufferSize) {
    Key queued = key;
    if (binding != 0 && waitsForEsc) queued.mods |= kWaitsForEsc;
    keyQueue_.push_back(queued);
  } else {
    beep();
  }
}

std::optional<int64_t> WaitingPoints::nextDeadline(std::optional<int64_t> own) {
  std::optional<int64_t> d = own;
  auto earliest = [&d](int64_t t) { d = d ? std::min(*d, t) : t; };
  if (events_.state(kTimerSource) != SourceState::kOff) earliest(timerDeadlineNs_);
  if (parser_.pending()) earliest(lastKeyByteNs_ + escTimeNs_);
  if (sharing_) {
    if (const std::optional<int64_t> due = sharing_->deadlineNs()) earliest(*due);
  }
  return d;
}

void WaitingPoints::gatherInput(std::optional<int64_t> blockUntilNs, bool serving) {
  if (!blockUntilNs) {
    takeArrivals();
    return;
  }
  auto& p = platform_;
  present();
  // The time the last wake-up was taken at: between two waits of this loop nothing else waits,
  // so it was read after the last wait returned, as the wait asks.
  std::optional<int64_t> now;
  for (;;) {
    const std::optional<int64_t> deadline = nextDeadline(blockUntilNs);
    p.wait.wait(p.keys.fd(), p.serial.fd(), sharing_ ? sharing_->fd() : -1, deadline, now);
    now = takeArrivals();
    if (!serving || !tookQuietly(deadline, *now)) return;
  }
}

int64_t WaitingPoints::takeArrivals() {
  auto& p = platform_;
  if (p.wait.terminationRequested()) throw ProgramEnd{1, true};

  const int64_t now = p.mono.nowNs();
  readKeyboard(now);
  releaseBoundKeys();

  if (p.serial.fillReceiveBuffer()) events_.occur(kSerialSource);
  if (sharing_ && sharing_->readReady()) events_.occur(kSharingSource);

  if (events_.state(kTimerSource) != SourceState::kOff && now >= timerDeadlineNs_) {
    events_.occur(kTimerSource);
    timerDeadlineNs_ = std::max(timerDeadlineNs_ + kTimerPeriodNs, now + 1);
  }
  return now;
}

bool WaitingPoints::tookQuietly(std::optional<int64_t> deadline, int64_t now) {
  // Only serial bytes, for a reception that is on: a key, any other occurrence, a held or
  // stopped reception and a deadline reached all go back to the caller.
  if (!takeQuietSerial_ || !keyQueue_.empty() || (deadline && now >= *deadline)) return false;
  if (!events_.pending(kSerialSource) || events_.state(kSerialSource) != SourceState::kOn ||
      events_.pendingBesides(kSerialSource)) {
    return false;
  }
  if (!takeQuietSerial_(now)) return false;
  events_.dismiss(kSerialSource);
  // What taking them drew (the time of reception) is on the terminal at once, as after serving.
  if (screen_.version() != presentedVersion_) present();
  return true;
}

void WaitingPoints::readKeyboard(int64_t now) {
  uint8_t buf[256];
  size_t n = platform_.keys.read(buf, sizeof buf);
  // Most wake-ups bring no key (serial bytes, the clock): nothing to parse then.
  if (n == 0 && !parser_.pending()) {
    if (platform_.keys.gone()) throw ProgramEnd{1, true};
    return;
  }
  std::vector<Key> keys;
  // Bytes held past the Esc time belong to no sequence, whatever arrives next.
  if (parser_.pending() && now >= lastKeyByteNs_ + escTimeNs_) parser_.timeout(keys);
  for (; n > 0; n = platform_.keys.read(buf, sizeof buf)) {
    lastKeyByteNs_ = now;
    for (size_t i = 0; i < n; ++i) parser_.add(buf[i], keys);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    takeKey(keys[i], i > 0 && keys[i - 1] == Key::character(kEsc));
  }
  // The operator can no longer answer anything: end as for a lost terminal.
  if (platform_.keys.gone()) throw ProgramEnd{1, true};
}

void WaitingPoints::releaseBoundKeys() {
  while (!keyQueue_.empty() && (keyQueue_.front().mods & kWaitsForEsc)) {
    Key& key = keyQueue_.front();
    key.mods &= static_cast<uint8_t>(~kWaitsForEsc);
    // A binding switched off meanwhile leaves it ordinary input, as if typed now.
    if (!events_.occur(bindingSource(bindingOf(key)))) return;
    keyQueue_.pop_front();
  }
}

void WaitingPoints::takeTypedKeys() {
  // The last wait may lie a while back: look at the keyboard now, without waiting.
  watchKeyboardUntil(platform_.mono.nowNs());
}

void WaitingPoints::watchKeyboardUntil(int64_t until) {
  platform_.wait.wait(platform_.keys.fd(), -1, until);
  if (platform_.wait.terminationRequested()) throw ProgramEnd{1, true};
  readKeyboard(platform_.mono.nowNs());
}

std::optional<Key> WaitingPoints::pollKey() {
  gatherInput(std::nullopt);
  events_.serve();
  if (keyQueue_.empty()) return std::nullopt;
  Key k = keyQueue_.front();
  keyQueue_.pop_front();
  return k;
}

Key WaitingPoints::waitKey() {
  for (;;) {
    if (auto k = pollKey()) return *k;
    // Block until something arrives; the timer and the Esc time bound the wait.
    gatherInput(nextDeadline(std::nullopt).value_or(INT64_MAX));
    events_.serve();
    if (!keyQueue_.empty()) {
      Key k = keyQueue_.front();
      keyQueue_.pop_front();
      return k;
    }
  }
}

uint8_t WaitingPoints::waitCharKey() {
  for (;;) {
    Key k = waitKey();
    if (k.isChar()) return k.ch;
  }
}

void WaitingPoints::waitTicks(int n) {
  const int64_t target = ticks() + n;
  for (;;) {
    gatherInput(std::nullopt);
    events_.serve();
    const int64_t now = ticks();
    if (now >= target) return;
    gatherInput(tickStartNs(now + 1));
    events_.serve();
    if (ticks() >= target) return;
  }
}

void WaitingPoints::waitSeconds(double seconds) {
  waitUntil(platform_.mono.nowNs() + static_cast<int64_t>(seconds * 1e9), [] { return false; });
}

void WaitingPoints::waitUntil(int64_t until, const std::function<bool()>& done) {
  for (;;) {
    gatherInput(std::nullopt);
    events_.serve();
    if (done() || platform_.mono.nowNs() >= until) return;
    gatherInput(until);
    events_.serve();
    if (done() || platform_.mono.nowNs() >= until) return;
  }
}

void WaitingPoints::pauseTicks(int n) {
  pauseUntil(tickStartNs(ticks() + n));
}

void WaitingPoints::pauseSeconds(double seconds) {
  pauseUntil(platform_.mono.nowNs() + static_cast<int64_t>(seconds * 1e9));
}

void WaitingPoints::pauseUntil(int64_t until) {
  present();
  // Keys typed now are taken as the bindings stand now: before the keys are bound they are
  // ordinary input, and must not become bound keys once the bindings are switched on.
  while (platform_.mono.nowNs() < until) watchKeyboardUntil(until);
}

std::string WaitingPoints::readLine(size_t maxLength) {
  std::string line;
  readLineInto(line, maxLength);
  return line;
}

void WaitingPoints::readLineInto(std::string& line, size_t maxLength) {
  line.clear();
  // The echo's cells: from the cursor to column 79 of its row, then columns 1 to 79 of each row
  // below down to row 24, the prompt rows' width. Nothing reaches column 80, row 25 or a scroll
  // of the screen.
  constexpr int kLastEchoCol = kPromptWidth, kLastEchoRow = 24;
  const int startRow = screen_.row();
  std::vector<std::pair<int, int>> cells;
  for (int r = startRow, c = screen_.col(); r <= kLastEchoRow; ++r, c = 1) {
    for (; c <= kLastEchoCol; ++c) cells.emplace_back(r, c);
  }
  // The last cell is kept for the cursor after the text.
  const size_t shown = cells.empty() ? 0 : cells.size() - 1;
  // What the rows below hold: an answer that wrapped onto them gives them back once it is in.
  const size_t firstRowCells = static_cast<size_t>(std::max(0, kLastEchoCol - screen_.col() + 1));
  std::vector<Cell> below;
  for (size_t i = firstRowCells; i < cells.size(); ++i) {
    below.push_back(screen_.at(cells[i].first, cells[i].second));
  }
  size_t reached = 0;  // most cells the echo has written into at once
  size_t drawn = 0;    // cells the echo has written text into
  auto echo = [&] {
    if (cells.empty()) return;
    const size_t from = line.size() > shown ? line.size() - shown : 0;
    const size_t visible = line.size() - from;
    // Only cells the text takes or took: what the caller left further on stays.
    for (size_t i = 0; i < std::max(visible, drawn); ++i) {
      screen_.locate(cells[i].first, cells[i].second);
      screen_.print(std::string(1, i < visible ? line[from + i] : ' '));
    }
    drawn = visible;
    reached = std::max(reached, drawn);
    screen_.locate(cells[visible].first, cells[visible].second);
  };

  const bool cursorWas = screen_.cursorVisible();
  screen_.showCursor(true);
  for (;;) {
    if (keyQueue_.empty()) {
      gatherInput(nextDeadline(std::nullopt).value_or(INT64_MAX), false);
      if (sharing_) sharing_->keepSafe();
    }
    releaseBoundKeys();
    if (keyQueue_.empty()) continue;
    Key k = keyQueue_.front();
    keyQueue_.pop_front();
    if (!k.isChar()) continue;
    if (k.ch == kEnter) break;
    if (k.ch == kBackspace) {
      if (line.empty()) continue;
      line.pop_back();
    } else if (k.ch == kEsc) {
      if (line.empty()) continue;
      line.clear();
    } else if (k.ch >= 32 && k.ch != 127) {
      if (line.size() >= maxLength) {
        beep();
        continue;
      }
      line += static_cast<char>(k.ch);
    } else {
      continue;
    }
    echo();
  }
  if (reached > firstRowCells) {
    const int fg = screen_.fg(), bg = screen_.bg(), border = screen_.border();
    for (size_t i = firstRowCells; i < reached && i < cells.size(); ++i) {
      const Cell& was = below[i - firstRowCells];
      screen_.color(was.fg, was.bg, border);
      screen_.printAt(cells[i].first, cells[i].second, std::string(1, static_cast<char>(was.ch)));
    }
    screen_.color(fg, bg, border);
  }
  screen_.showCursor(cursorWas);
  screen_.locate(startRow, 1);
  screen_.newline();
}

std::string WaitingPoints::readAnswer(size_t maxLength) {
  std::string answer;
  readAnswerInto(answer, maxLength);
  return answer;
}

void WaitingPoints::readAnswerInto(std::string& line, size_t maxLength) {
  readLineInto(line, maxLength);
  gatherInput(std::nullopt);
  events_.serve();
}

}  // namespace quillon
