#pragma once
// The item syntax of the program's text files (CONFIG.QLN, STATION.LOG): comma-separated items,
// text between double quotes without escaping, numbers bare, CR LF at the end of each line.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace quillon {

// The byte that ends a file for its reader, whatever follows it (DOS editors end files with it).
constexpr int kEndOfFileByte = 0x1A;

// Takes items one at a time from a file. A line end (CR LF, CR or LF) reads like a comma and an
// empty line as one empty item; a 1Ah byte ends the file. At most kMaxItem characters of an item
// are kept and the rest of it is skipped, so memory stays bounded whatever the file holds. Every
// read that is not at the end consumes at least one byte, so loops over a file always finish.
class ItemReader {
 public:
  static constexpr size_t kMaxItem = 255;

  // In the station log a quote left open ends with its line when the next line begins a record
  // (recordStartsAhead), so a line cut short does not take the next record into its item.
  enum class QuotedItems { kMaySpanLines, kEndBeforeARecord };
  explicit ItemReader(InputFile& in, QuotedItems quoted = QuotedItems::kMaySpanLines)
      : in_(in), linesEndItems_(quoted == QuotedItems::kEndBeforeARecord) {}

  bool atEnd();
  // A decimal number; text that is not one gives 0. The item runs to a comma, blank or line end.
  double readNumber();
  // A whole-number setting: rounded half to even and held inside [lo, hi], so a huge number in a
  // hand-edited file loads as a limit.
  int readWhole(int lo, int hi);
  // A quoted item runs to the next quote (whatever lies between it and the separator is
  // dropped); an unquoted one runs to the comma or line end.
  std::string readText();

  // Whether the item just read was the last of its line (or of the file).
  bool lineEnded() const { return lineEnded_; }
  // Passes over empty lines.
  void skipLineEnds();
  // Whether what follows, past any line ends, begins a station log record as the program writes
  // them. Looks a few bytes ahead without taking them.
  bool recordStartsAhead();

 private:
  int peek();
  int get();
  void skipBlanks();
  // Takes the comma or line end that ends an item, when one follows.
  void takeSeparator();

  int peekAt(size_t n);

  InputFile& in_;
  bool linesEndItems_;
  bool lineEnded_ = false;
};

// A text as a text item can hold it: a double quote would end the item early, so it becomes an
// apostrophe. Returns the number of quotes replaced through `replaced` when given.
std::string storableItemText(std::string_view text, int* replaced = nullptr);

// Builds lines of items for writing.
class ItemWriter {
 public:
  ItemWriter& text(std::string_view s);
  ItemWriter& number(double v);
  ItemWriter& endLine();

  const std::string& str() const { return out_; }
  // Double quotes that had to be replaced in text items.
  int replacedQuotes() const { return replaced_; }

 private:
  void separate();

  std::string out_;
  bool lineStart_ = true;
  int replaced_ = 0;
};

}  // namespace quillon
