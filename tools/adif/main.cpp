// quillon-adif: the station log of Quillon (STATION.LOG) as an ADIF file for other loggers,
// QSL services and contest tools.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/pure/visible_text.hpp"
#include "tools/adif/adif_export.hpp"

namespace {

// The exit statuses tell a script what happened: 3 means the output was written but at least one
// line of the log is not in it, while 1 means the log could not be read or the output not written.
constexpr int kOk = 0;
constexpr int kFileError = 1;
constexpr int kUsage = 2;
constexpr int kLinesSkipped = 3;

// The caller picks the stream: standard output when help was asked for, standard error after a bad
// command line, so a redirected export never holds the usage text.
void usage(std::FILE* to) {
  std::fputs(
      "usage: quillon-adif [--adx] [-o FILE] [LOG]\n"
      "Writes the station log LOG (STATION.LOG of the current directory when not given) as an\n"
      "ADIF 3.1 file on standard output, or into FILE with -o: ADI (ASCII only), or with --adx\n"
      "ADX (XML in UTF-8, with the text as typed in QTH_INTL and COMMENT_INTL).\n",
      to);
}

// Reads in binary mode so that line ends and a 1Ah byte reach exportLog as they are in the file.
// An empty file gives an empty string, which is not the failure that nullopt reports.
std::optional<std::string> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

bool writeAll(const std::optional<std::string>& path, const std::string& text) {
  if (!path) {
    std::cout << text;
    // Output is buffered, so a full disk may show only at the flush; the stream is tested after
    // it. The close below does the same for a file.
    std::cout.flush();
    return static_cast<bool>(std::cout);
  }
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string log = "STATION.LOG";
  std::optional<std::string> output;
  bool haveLog = false;
  quillon::adif::Format format = quillon::adif::Format::kAdi;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      usage(stdout);
      return kOk;
    }
    if (arg == "--version" || arg == "-V") {
      std::printf("quillon-adif %s (ADIF %s)\n", QUILLON_VERSION,
                  std::string(quillon::adif::kAdifVersion).c_str());
      return kOk;
    }
    if (arg == "--adx") {
      format = quillon::adif::Format::kAdx;
      continue;
    }
    if (arg == "-o") {
      if (i + 1 >= argc) {
        usage(stderr);
        return kUsage;
      }
      // The next argument is taken whatever it looks like, even with a leading dash; a repeated -o
      // replaces the earlier one.
      output = argv[++i];
      continue;
    }
    // A lone "-" passes as a log name; longer arguments with a dash are unknown options here, and
    // a second log name is refused.
    if ((arg.size() > 1 && arg[0] == '-') || haveLog) {
      usage(stderr);
      return kUsage;
    }
    log = arg;
    haveLog = true;
  }

  // The log is in memory before the output is opened, so a failed read leaves an existing output
  // file untouched.
  const std::optional<std::string> text = readAll(log);
  if (!text) {
    std::fprintf(stderr, "quillon-adif: cannot read %s: %s\n", quillon::visibleText(log).c_str(),
                 std::strerror(errno));
    return kFileError;
  }
  const quillon::adif::ExportResult result =
      quillon::adif::exportLog(*text, log, QUILLON_VERSION, format);
  for (const std::string& m : result.messages)
    std::fprintf(stderr, "quillon-adif: %s\n", quillon::visibleText(m).c_str());
  if (result.transliterated > 0) {
    std::fprintf(stderr,
                 "quillon-adif: %d field%s held characters beyond ASCII, written as their nearest "
                 "ASCII letters%s\n",
                 result.transliterated, result.transliterated == 1 ? "" : "s",
                 format == quillon::adif::Format::kAdx ? " (QTH and comments also as typed, in "
                                                         "their _INTL fields)"
                                                       : " (--adx keeps them as typed)");
  }
  if (!writeAll(output, result.adif)) {
    std::fprintf(stderr, "quillon-adif: cannot write %s\n",
                 output ? quillon::visibleText(*output).c_str() : "standard output");
    return kFileError;
  }
  return result.skipped > 0 ? kLinesSkipped : kOk;
}
