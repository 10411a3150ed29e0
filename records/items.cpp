#include "records/items.hpp"

#include "core/format.hpp"

namespace quillon {

namespace {

constexpr int kEndOfFile = 0x1A;

bool isBlank(int c) {
  return c == ' ' || c == '\t';
}
bool isLineEnd(int c) {
  return c == '\r' || c == '\n';
}

}  // namespace

int ItemReader::peek() {
  const int c = in_.peek();
  return c == kEndOfFile ? -1 : c;
}

int ItemReader::get() {
  // The end-of-file byte is never consumed: the file stays at its end for every later read.
  if (peek() < 0) return -1;
  return in_.get();
}

bool ItemReader::atEnd() {
  return peek() < 0;
}

void ItemReader::skipBlanks() {
  while (isBlank(peek())) get();
}

void ItemReader::takeSeparator() {
  const int c = peek();
  lineEnded_ = c < 0 || isLineEnd(c);
  if (c == ',') {
    get();
  } else if (c == '\r') {
    get();
    if (peek() == '\n') get();
  } else if (c == '\n') {
    get();
  }
}

void ItemReader::skipRestOfLine() {
  while (peek() >= 0 && !isLineEnd(peek())) get();
  takeSeparator();
}

void ItemReader::skipLineEnds() {
  while (isLineEnd(peek())) get();
}

double ItemReader::readNumber() {
  skipBlanks();
  std::string item;
  for (int c = peek(); c >= 0 && c != ',' && !isBlank(c) && !isLineEnd(c); c = peek()) {
    get();
    if (item.size() < kMaxItem) item += static_cast<char>(c);
  }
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
    for (int c = peek(); c >= 0 && c != '"' && !(linesEndItems_ && isLineEnd(c)); c = peek()) {
      get();
      if (item.size() < kMaxItem) item += static_cast<char>(c);
    }
    if (peek() == '"') get();
    while (peek() >= 0 && peek() != ',' && !isLineEnd(peek())) get();
  } else {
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
