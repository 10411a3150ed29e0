/*
 * Reads and writes items separated by commas or line ends, with written texts in double quotes.
 * Each read skips leading blanks, collects one item and takes at most one separator, so the next
 * read starts at the following item. The writer builds its output in memory in the same form and
 * replaces double quotes inside a text, since a reader would end the item there.
 */
#include "records/items.hpp"

#include "core/format.hpp"

namespace quillon {

namespace {

bool isBlank(int c) {
  return c == ' ' || c == '\t';
}
bool isLineEnd(int c) {
  return c == '\r' || c == '\n';
}

}  // namespace

int ItemReader::peek() {
  const int c = in_.peek();
  return c == kEndOfFileByte ? -1 : c;
}

int ItemReader::get() {
  // The end-of-file byte is never consumed: the file stays at its end for every later read.
  if (peek() < 0) return -1;
  return in_.get();
}

int ItemReader::peekAt(size_t n) {
  return in_.peekAt(n);
}

bool ItemReader::recordStartsAhead() {
  // Past the line ends (a few empty lines at most): a quoted MM-DD-YYYY date, then a bare item,
  // as every record the program writes begins and no other item it writes is bare.
  constexpr size_t kMostLineEnds = 8;
  size_t at = 0;
  while (at < kMostLineEnds && isLineEnd(peekAt(at))) ++at;
  static constexpr const char kShape[] = "\"99-99-9999\",";
  // A 9 in the shape matches any digit: "12-05-1994",7 passes, while "1-5-94",7 fails at its third
  // character.
  for (size_t i = 0; kShape[i] != '\0'; ++i, ++at) {
    const int c = peekAt(at);
    if (kShape[i] == '9' ? !(c >= '0' && c <= '9') : c != kShape[i]) return false;
  }
  while (isBlank(peekAt(at))) ++at;
  const int c = peekAt(at);
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

bool ItemReader::atEnd() {
  return peek() < 0;
}

void ItemReader::skipBlanks() {
  while (isBlank(peek())) get();
}

void ItemReader::takeSeparator() {
  const int c = peek();
  // Noted before the separator is consumed, as the evidence is gone afterwards.
  lineEnded_ = c < 0 || isLineEnd(c);
  if (c == ',') {
    get();
  } else if (c == '\r') {
    get();
    // CR LF counts as one separator; a line feed left behind would read as an empty item.
    if (peek() == '\n') get();
  } else if (c == '\n') {
    get();
  }
}

void ItemReader::skipLineEnds() {
  while (isLineEnd(peek())) get();
}

double ItemReader::readNumber() {
  skipBlanks();
  std::string item;
  for (int c = peek(); c >= 0 && c != ',' && !isBlank(c) && !isLineEnd(c); c = peek()) {
    get();
    // An overlong item is still consumed to its end, so its tail is not read as the next item.
    if (item.size() < kMaxItem) item += static_cast<char>(c);
  }
  // In "12 ,7" the comma still belongs to 12; in "12 7" the blank alone separates.
  skipBlanks();
  takeSeparator();
  return quillon::readNumber(item);
}

int ItemReader::readWhole(int lo, int hi) {
  return clampWhole(readNumber(), lo, hi);
}

std::string ItemReader::readText() {
  skipBlanks();
  std::string item;
  if (peek() == '"') {
    get();
    for (int c = peek(); c >= 0 && c != '"'; c = peek()) {
      // Without this, a missing closing quote would swallow the records that follow.
      if (linesEndItems_ && isLineEnd(c) && recordStartsAhead()) break;
      get();
      if (item.size() < kMaxItem) item += static_cast<char>(c);
    }
    // Whatever follows the closing quote is dropped: "AB"x,5 gives AB, then 5.
    if (peek() == '"') get();
    while (peek() >= 0 && peek() != ',' && !isLineEnd(peek())) get();
  } else {
    // Unlike a number, an unquoted text keeps its inner and trailing blanks.
    for (int c = peek(); c >= 0 && c != ',' && !isLineEnd(c); c = peek()) {
      get();
      if (item.size() < kMaxItem) item += static_cast<char>(c);
    }
  }
  takeSeparator();
  return item;
}

std::string storableItemText(std::string_view text, int* replaced) {
  std::string out(text);
  int n = 0;
  for (char& c : out) {
    if (c == '"') {
      c = '\'';
      ++n;
    }
  }
  if (replaced) *replaced = n;
  return out;
}

// The comma goes before an item, so no line ends with one.
void ItemWriter::separate() {
  if (!lineStart_) out_ += ',';
  lineStart_ = false;
}

ItemWriter& ItemWriter::text(std::string_view s) {
  separate();
  int n = 0;
  out_ += '"';
  out_ += storableItemText(s, &n);
  out_ += '"';
  replaced_ += n;
  return *this;
}

ItemWriter& ItemWriter::number(double v) {
  separate();
  out_ += fileNumber(v);
  return *this;
}

ItemWriter& ItemWriter::endLine() {
  out_ += "\r\n";
  lineStart_ = true;
  return *this;
}

}  // namespace quillon
