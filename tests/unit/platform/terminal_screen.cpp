/*
 * Feeds a program's output to libvterm and keeps, besides the current screen, a history of its
 * rows as they changed. During feed() libvterm calls back into VtermCallbacks, which marks damaged
 * rows and notes cursor, title and bell; recordDirtyRows() then rereads the marked rows and stores
 * those that differ from lastShown_. The find functions search the history first and lastShown_
 * after it. Rows and columns count from 1 here and from 0 in libvterm, and cell() converts between
 * them.
 */
#include "unit/platform/terminal_screen.hpp"

#include <vterm.h>

#include <algorithm>
#include <cstdio>

namespace e2e {

namespace {

// ANSI colour index as xterm numbers them, to the PC text palette.
constexpr int kPcFromAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace

// Stays outside the unnamed namespaces because TerminalScreen names it as a friend. The user
// pointer is the TerminalScreen its constructor registered, and returning 1 tells libvterm the
// event was handled.
struct VtermCallbacks {
  static int damage(VTermRect rect, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    // end_row is exclusive. The row is only marked here; its cells are read after the whole chunk
    // has been taken in.
    for (int r = std::max(0, rect.start_row); r < std::min(kRows, rect.end_row); ++r)
      self->dirty_[static_cast<size_t>(r)] = true;
    return 1;
  }
  static int moveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    self->cursorRow_ = pos.row + 1;
    self->cursorCol_ = pos.col + 1;
    self->cursorVisible_ = visible != 0;
    return 1;
  }
  static int termProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<TerminalScreen*>(user)->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN)
      static_cast<TerminalScreen*>(user)->altScreen_ = value->boolean != 0;
    if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME)
      ++static_cast<TerminalScreen*>(user)->titleSets_;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<TerminalScreen*>(user)->beeps_;
    return 1;
  }
  static void output(const char* bytes, size_t len, void* user) {
    // Runs inside vterm_input_write(), so the answer goes out before feed() has recorded the rows
    // this chunk changed.
    static_cast<TerminalScreen*>(user)->reply_(std::string_view(bytes, len));
  }
};

namespace {

// The entries follow the order of libvterm's struct. With no handler for moved rectangles, a
// scroll is reported as damage, so the moved rows are still marked.
constexpr VTermScreenCallbacks kCallbacks = {
    VtermCallbacks::damage,
    nullptr,
    VtermCallbacks::moveCursor,
    VtermCallbacks::termProp,
    VtermCallbacks::bell,
    nullptr,
    nullptr,
    nullptr,
};

// The defaults are tested first, because a default colour also carries an indexed or RGB value.
// ANSI and PC numbers swap the red and blue bits: ANSI red, index 1, becomes PC 4.
int pcColour(VTermScreen* screen, VTermColor colour, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&colour))
    return colour.indexed.idx < 16 ? kPcFromAnsi[colour.indexed.idx] : -1;
  // An RGB colour: find it in the terminal's own palette.
  for (uint8_t i = 0; i < 16; ++i) {
    VTermColor entry;
    vterm_color_indexed(&entry, i);
    // The entry must be turned into RGB first, since libvterm never treats an indexed colour as
    // equal to an RGB one.
    vterm_screen_convert_color_to_rgb(screen, &entry);
    if (vterm_color_is_equal(&entry, &colour)) return kPcFromAnsi[i];
  }
  return -1;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2665 takes this branch and becomes E2 99 A5: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool matchesAt(const Row& cells, int col, std::u32string_view text) {
  // A column below 1 is refused first, as the sum is unsigned and would wrap. Three characters fit
  // at column 78 of 80 (77 + 3 = 80) but not at 79.
  if (col < 1 || col - 1 + text.size() > cells.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (cells[static_cast<size_t>(col - 1) + i].ch != text[i]) return false;
  return true;
}

}  // namespace

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

std::u32string codePoints(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow, and the mask below keeps its payload bits: E2 has
    // two followers and gives 2, then 99 and A5 make it 0x2665. A stray continuation byte counts
    // as a character of its own, and a sequence cut off at the end yields the bits it has.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < s.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out += c;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

TerminalScreen::TerminalScreen(std::function<void(std::string_view)> reply)
    : reply_(std::move(reply)),
      vt_(vterm_new(kRows, kCols)),
      dirty_(kRows, false),
      lastShown_(kRows, Row(kCols)) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VtermCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  // Without this libvterm's screen layer refuses the switch to the alternate screen, and
  // altScreen_ would stay false.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // The blank start is the baseline. Rows marked by the reset then compare equal and add nothing
  // to the history.
  for (int r = 1; r <= kRows; ++r) lastShown_[static_cast<size_t>(r - 1)] = readRow(r);
}

TerminalScreen::~TerminalScreen() {
  vterm_free(vt_);
}

void TerminalScreen::feed(std::string_view bytes) {
  // Fed one escape sequence (and the text after it) at a time, so that a text written and
  // overwritten within one read still shows in the history.
  fed_.append(bytes);
  size_t from = 0;
  while (from < bytes.size()) {
    // The search starts one past `from`, so the ESC that opens this chunk is not found again and
    // each pass moves on. "ab", ESC, "[1mcd" goes in as "ab" and then the rest.
    size_t next = bytes.find('\x1b', from + 1);
    if (next == std::string_view::npos) next = bytes.size();
    vterm_input_write(vt_, bytes.data() + from, next - from);
    recordDirtyRows();
    from = next;
  }
}

void TerminalScreen::recordDirtyRows() {
  for (int r = 0; r < kRows; ++r) {
    if (!dirty_[static_cast<size_t>(r)]) continue;
    dirty_[static_cast<size_t>(r)] = false;
    Row now = readRow(r + 1);
    // Colours are compared too, so a row that only changes colour gets a new entry.
    if (now == lastShown_[static_cast<size_t>(r)]) continue;
    lastShown_[static_cast<size_t>(r)] = now;
    // The size is taken before the entry is added, so seq equals the entry's index; the find
    // functions rely on this when they start at `from`.
    history_.push_back({history_.size(), r + 1, std::move(now)});
  }
}

// Asks the state layer, not the cells, so it sees the pen that the next text would get. Each
// attribute fills a different member of the value: a boolean, a number for underline, or a colour.
bool TerminalScreen::penIsDefault() const {
  const VTermState* state = vterm_obtain_state(vt_);
  VTermValue v{};
  for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE,
                         VTERM_ATTR_STRIKE}) {
    if (vterm_state_get_penattr(state, attr, &v) && v.boolean) return false;
  }
  if (vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v) && v.number) return false;
  if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v) &&
      !VTERM_COLOR_IS_DEFAULT_FG(&v.color))
    return false;
  if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v) &&
      !VTERM_COLOR_IS_DEFAULT_BG(&v.color))
    return false;
  return true;
}

Row TerminalScreen::readRow(int row) const {
  Row cells(kCols);
  for (int c = 1; c <= kCols; ++c) cells[static_cast<size_t>(c - 1)] = cell(row, c);
  return cells;
}

Cell TerminalScreen::cell(int row, int col) const {
  VTermScreenCell vc{};
  // The range check comes before the libvterm call; a position off the screen reads as a blank,
  // grey on black.
  if (row < 1 || row > kRows || col < 1 || col > kCols ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &vc))
    return {};
  Cell out;
  // An erased cell holds 0 and counts as a space, and of combined characters only the base one is
  // kept.
  out.ch = vc.chars[0] == 0 ? U' ' : static_cast<char32_t>(vc.chars[0]);
  out.fg = pcColour(screen_, vc.fg, true);
  out.bg = pcColour(screen_, vc.bg, false);
  // libvterm reports reverse video as a flag and leaves the colours unswapped, so they are
  // exchanged here to give what is seen.
  if (vc.attrs.reverse) std::swap(out.fg, out.bg);
  return out;
}

std::u32string TerminalScreen::codePointsAt(int row, int col, int len) const {
  std::u32string out;
  for (int c = col; c < col + len; ++c) out += cell(row, c).ch;
  return out;
}

std::string TerminalScreen::text(int row, int col, int len) const {
  return utf8(codePointsAt(row, col, len));
}

std::string TerminalScreen::rowText(int row) const {
  return text(row, 1, kCols);
}

std::string TerminalScreen::dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    std::string line = rowText(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%2d|", r);
    out += prefix + line + "\n";
  }
  return out;
}

std::optional<Seen> TerminalScreen::findSince(size_t from, int row, int col,
                                              std::u32string_view text) const {
  for (size_t i = from; i < history_.size(); ++i) {
    const RowShown& h = history_[i];
    if (h.row == row && matchesAt(h.cells, col, text)) {
      const Cell& first = h.cells[static_cast<size_t>(col - 1)];
      return Seen{h.seq, first.fg, first.bg};
    }
  }
  // A row unchanged since before `from` is still on screen.
  if (row < 1 || row > kRows) return std::nullopt;
  const Row& now = lastShown_[static_cast<size_t>(row - 1)];
  if (matchesAt(now, col, text)) {
    const Cell& first = now[static_cast<size_t>(col - 1)];
    // No entry from `from` on holds the text, so seq is the number the next entry will get, not an
    // index into the history.
    return Seen{history_.size(), first.fg, first.bg};
  }
  return std::nullopt;
}

// Searches entries from oldest to newest, then the current rows from the top, and takes the
// leftmost match within a row.
std::optional<Seen> TerminalScreen::findAnywhereSince(size_t from, std::u32string_view text) const {
  auto search = [&](const Row& cells) -> std::optional<int> {
    for (int col = 1; col + static_cast<int>(text.size()) - 1 <= kCols; ++col)
      if (matchesAt(cells, col, text)) return col;
    return std::nullopt;
  };
  for (size_t i = from; i < history_.size(); ++i) {
    if (std::optional<int> col = search(history_[i].cells)) {
      const Cell& first = history_[i].cells[static_cast<size_t>(*col - 1)];
      return Seen{history_[i].seq, first.fg, first.bg};
    }
  }
  for (const Row& now : lastShown_) {
    if (std::optional<int> col = search(now)) {
      const Cell& first = now[static_cast<size_t>(*col - 1)];
      return Seen{history_.size(), first.fg, first.bg};
    }
  }
  return std::nullopt;
}

}  // namespace e2e
