#include "records/config_file.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/format.hpp"
#include "radiolink/radio_catalog.hpp"
#include "records/items.hpp"

namespace quillon {

namespace {

constexpr int kDefaultRadio = 5;
constexpr const char* kVersionText = "Version 3.1a";
constexpr const char* kTncComment = "<-TNC Parms: port,baud,databits,stopbits,parity,port0=no tnc";
constexpr const char* kRadioComment = "<- Initial Radio Choice";
constexpr const char* kPortComment = "<-- Initial COM port";
constexpr const char* kDelayComment = "<-- Initial Scan Delay";
constexpr const char* kScanCountComment =
    "<- Number of programmed scanned channels, channel #'s follow:";

int readInt16(ItemReader& in) {
  return in.readWhole(INT16_MIN, INT16_MAX);
}
int readInt(ItemReader& in) {
  return in.readWhole(INT_MIN, INT_MAX);
}

// A text kept from the file. An unquoted item of a hand-edited file may hold a double quote, which
// no text item can be written with: it is held as the apostrophe a save writes, so the book shows
// what the file will hold and a save and load give back the same text.
std::string readKeptText(ItemReader& in) {
  return storableItemText(in.readText());
}

// A book frequency is single precision; a value beyond its range would not convert.
float readBookFrequency(ItemReader& in) {
  const double v = in.readNumber();
  if (std::isnan(v)) return 0;
  return static_cast<float>(
      std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// The state before anything is read.
void setDefaults(Context& ctx) {
  ctx.book = MemoryBook{};
  ctx.scan = ScanList{};
  ctx.scan.delaySeconds = 2;
  ctx.session.comPort = 1;
  ctx.settings = StoredSettings{};
  ctx.radio.memoryChannel = 0;
  ctx.session.pacingCount = 0;
}

// The catalog's radio of a stored radio number.
uint8_t catalogAddressOf(int choice) {
  const int position = (choice >= 1 && choice <= kCatalogSize) ? choice : kDefaultRadio;
  return radioCatalog()[position - 1].address;
}

// The radio named for the session stands in for the file's choice.
void makeRadioCurrent(Context& ctx, int choice) {
  selectRadio(ctx, ctx.session.radioOverride.value_or(catalogAddressOf(choice)));
}

// The number to save: while the session's radio stands in, the file's own choice, as it would be
// saved without it.
int radioNumberToSave(const Context& ctx) {
  if (ctx.session.radioOverride) {
    return catalogNumberFor(catalogAddressOf(ctx.settings.radioChoiceLoaded));
  }
  return catalogNumberFor(ctx.radio.address);
}

void readScanList(Context& ctx, ItemReader& in) {
  ScanList& scan = ctx.scan;
  scan.count = static_cast<int16_t>(readInt16(in));
  in.readText();
  if (scan.count > 0) {
    int read = 0;
    while (!in.atEnd() && read < scan.count) {
      const int entry = readInt16(in);
      ++read;
      if (read < ScanList::kSlots) scan.positions[read] = static_cast<int16_t>(entry);
    }
    scan.count = static_cast<int16_t>(std::min(read, ScanList::kSlots - 1));
  } else if (in.atEnd()) {
    scan.count = 0;
  }
}

void readEntries(Context& ctx, ItemReader& in) {
  MemoryBook& book = ctx.book;
  book.top = -1;
  while (!in.atEnd()) {
    const int number = readInt(in);
    if (in.atEnd()) break;
    if (number >= 1 && number < MemoryBook::kSlots) {
      MemoryEntry& e = book.entries[number];
      e.frequency = readBookFrequency(in);
      e.mode = readKeptText(in);
      e.description = readKeptText(in);
      e.address = static_cast<int16_t>(readInt16(in));
      book.top = std::max<int16_t>(book.top, static_cast<int16_t>(number));
    } else {
      in.readNumber();
      in.readText();
      in.readText();
      in.readNumber();
    }
  }
}

// The items of the file in order, the defaults standing for what it lacks.
void loadFile(Context& ctx);

}  // namespace

void emptyConfiguration(Context& ctx) {
  // ConfigChanged is left to the caller: start-up's recovery sets it for a missing file.
  setDefaults(ctx);
  ctx.settings.radioChoiceLoaded = kDefaultRadio;
  makeRadioCurrent(ctx, kDefaultRadio);
  ctx.settings.textAsLoaded = configurationText(ctx);
}

void loadConfiguration(Context& ctx) {
  loadFile(ctx);
  ctx.settings.textAsLoaded = configurationText(ctx);
}

bool configurationDiffersFromLoaded(const Context& ctx) {
  return configurationText(ctx) != ctx.settings.textAsLoaded;
}

namespace {

void loadFile(Context& ctx) {
  setDefaults(ctx);
  ctx.session.configChanged = false;
  auto file = ctx.platform.files.openRead(kConfigFileName, Location::kConfigLoad);
  ItemReader in(*file);

  int radio = kDefaultRadio;
  std::string version;
  if (!in.atEnd()) {
    radio = readInt(in);
    version = in.readText();
  }
  if (version.compare(0, 7, "Version") == 0) {
    if (in.atEnd()) {
      // Only the version line: its number stands as the radio choice.
      ctx.session.configChanged = true;
    } else {
      readInt(in);  // the TNC port is always 0 after loading
      ctx.settings.tncBaud = readInt(in);
      ctx.settings.tncDataBits = readInt(in);
      ctx.settings.tncStopBits = readInt(in);
      ctx.settings.tncParity = readKeptText(in);
      in.readText();
      if (!in.atEnd()) {
        radio = readInt(in);
        in.readText();
      }
    }
    ctx.settings.tncPort = 0;
  }
  ctx.settings.radioChoiceLoaded = radio;
  makeRadioCurrent(ctx, radio);

  if (in.atEnd()) return;
  // Held with the 16 digits a save writes, so a save and load give back the same port.
  const double port = readNumber(fileNumber(in.readNumber()));
  in.readText();
  ctx.session.comPort = (port < 1 || port > 2 || std::isnan(port)) ? 1 : port;

  if (in.atEnd()) return;
  const int delay = readInt16(in);
  in.readText();
  ctx.scan.delaySeconds = static_cast<int16_t>(delay < 1 ? 0 : delay);

  if (in.atEnd()) return;
  readScanList(ctx, in);
  readEntries(ctx, in);
}

}  // namespace

void saveConfiguration(Context& ctx) {
  saveConfigurationAs(ctx, kConfigFileName);
}

std::string configurationText(const Context& ctx) {
  ItemWriter out;
  out.number(4).text(kVersionText).endLine();
  const StoredSettings& s = ctx.settings;
  out.number(s.tncPort)
      .number(s.tncBaud)
      .number(s.tncDataBits)
      .number(s.tncStopBits)
      .text(s.tncParity)
      .text(kTncComment)
      .endLine();
  out.number(radioNumberToSave(ctx)).text(kRadioComment).endLine();
  out.number(ctx.session.comPort).text(kPortComment).endLine();
  out.number(ctx.scan.delaySeconds).text(kDelayComment).endLine();
  out.number(ctx.scan.count).text(kScanCountComment).endLine();
  const int positions = std::min<int>(ctx.scan.count, ScanList::kSlots - 1);
  for (int i = 1; i <= positions; ++i) out.number(ctx.scan.positions[i]).endLine();
  for (int n = 1; n < MemoryBook::kSlots; ++n) {
    const MemoryEntry& e = ctx.book.entries[n];
    if (!(e.frequency > 0)) continue;
    out.number(n)
        .number(static_cast<double>(e.frequency))
        .text(e.mode)
        .text(e.description)
        .number(e.address)
        .endLine();
  }
  return out.str();
}

void saveConfigurationAs(Context& ctx, const std::string& fileName, const std::string& directory) {
  const std::string text = configurationText(ctx);
  // The new file replaces the old one only when it is complete.
  auto file = directory == "."
                  ? ctx.platform.files.create(fileName, Location::kConfigWrite)
                  : ctx.platform.files.createIn(directory, fileName, Location::kConfigWrite);
  file->write(text, Location::kConfigWrite);
  file->close(Location::kConfigWrite);
}

}  // namespace quillon
