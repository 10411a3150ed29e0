// Loads arbitrary CONFIG.QLN content, saves it and loads the saved file again. Whatever the
// operator's editor left in the file, what the program holds after the first load must survive a
// save: the second load gives the same radio, settings, scan list and book, and from then on a
// save and a load change nothing at all.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "radiolink/frames.hpp"
#include "radiolink/radio_catalog.hpp"
#include "records/config_file.hpp"
#include "unit/core/fake_platform.hpp"

namespace {

using quillon::Context;
using quillon::MemoryBook;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "config_fuzz: %s\n", what);
    std::abort();
  }
}

bool inUse(const quillon::MemoryEntry& e) {
  return e.frequency > 0;
}

// The highest entry in use: the book's top may stand above it when the file named free entries
// (frequency 0 or below), which a save leaves out, as it must.
int highestInUse(const MemoryBook& book) {
  for (int n = MemoryBook::kSlots - 1; n >= 1; --n) {
    if (inUse(book.entries[n])) return n;
  }
  return 0;
}

struct Snapshot {
  explicit Snapshot(const Context& ctx)
      : radio(ctx.radio),
        session(ctx.session),
        book(ctx.book),
        scan(ctx.scan),
        settings(ctx.settings) {}
  quillon::RadioState radio;
  quillon::SessionState session;
  MemoryBook book;
  quillon::ScanList scan;
  quillon::StoredSettings settings;
};

// What the first load left, checked on its own.
void checkLoaded(const Snapshot& s) {
  check(quillon::catalogNumberFor(s.radio.address) != 0, "a radio outside the catalog");
  check(s.radio.signatures == quillon::civ::buildReplySignatures(s.radio.address),
        "reply signatures of another radio");
  check(s.radio.entryInKhz == (s.radio.address == 0x04), "entry unit of another radio");
  check(s.session.comPort >= 1 && s.session.comPort <= 2, "a port outside 1 to 2");
  check(s.scan.delaySeconds >= 0, "a negative scan delay");
  check(s.scan.count <= 99, "more than 99 scan positions");
  check(s.book.top >= -1 && s.book.top <= 99, "top entry outside -1 to 99");
  check(highestInUse(s.book) <= std::max<int>(s.book.top, 0),
        "an entry in use above the top entry");
  check(!inUse(s.book.entries[0]), "entry 0 loaded");
  check(s.settings.tncPort == 0, "TNC port not 0 after loading");
  for (const auto& e : s.book.entries) {
    check(e.mode.size() <= 255 && e.description.size() <= 255, "an item over 255 characters");
  }
}

void checkSame(const Snapshot& a, const Snapshot& b) {
  check(a.radio.address == b.radio.address, "radio address changed");
  check(a.radio.entryInKhz == b.radio.entryInKhz, "entry unit changed");
  check(a.radio.signatures == b.radio.signatures, "reply signatures changed");
  // Entries 8 and 9 of the catalog share one address; the earlier one is written for both.
  check(b.settings.radioChoiceLoaded == quillon::catalogNumberFor(a.radio.address),
        "radio choice written is not the catalog number of the radio");
  check(a.session.comPort == b.session.comPort, "COM port changed");
  check(a.settings.tncPort == b.settings.tncPort && a.settings.tncBaud == b.settings.tncBaud &&
            a.settings.tncDataBits == b.settings.tncDataBits &&
            a.settings.tncStopBits == b.settings.tncStopBits,
        "TNC numbers changed");
  check(a.settings.tncParity == b.settings.tncParity, "TNC parity changed");
  check(a.scan.delaySeconds == b.scan.delaySeconds, "scan delay changed");
  // A count of 0 or below is an empty list; it reads back as 0 when nothing follows it.
  check(std::max<int>(a.scan.count, 0) == std::max<int>(b.scan.count, 0), "scan count changed");
  check(a.scan.positions == b.scan.positions, "scan positions changed");
  for (int n = 1; n < MemoryBook::kSlots; ++n) {
    const auto& x = a.book.entries[n];
    const auto& y = b.book.entries[n];
    check(inUse(x) == inUse(y), "an entry came or went");
    if (!inUse(x)) continue;
    if (x.mode != y.mode || x.description != y.description) {
      std::fprintf(stderr, "entry %d: mode [%s] / [%s], description [%s] / [%s]\n", n,
                   x.mode.c_str(), y.mode.c_str(), x.description.c_str(), y.description.c_str());
    }
    check(x.frequency == y.frequency, "entry frequency changed");
    check(x.mode == y.mode, "entry mode changed");
    check(x.description == y.description, "entry description changed");
    check(x.address == y.address, "entry address changed");
  }
  check(highestInUse(a.book) == highestInUse(b.book), "highest entry changed");
  check(b.book.top == (highestInUse(b.book) == 0 ? -1 : highestInUse(b.book)),
        "top entry of a saved file is not its highest entry");
}

std::string save(quillon::test::Rig& rig) {
  quillon::saveConfiguration(rig.ctx);
  return rig.files.contents[quillon::kConfigFileName];
}

// What a run has before the first load, so nothing of a previous state can mask a lost item.
void scramble(Context& ctx) {
  ctx.book.entries[7] = {145.5f, "FM", "left over", 0x10};
  ctx.book.top = 42;
  ctx.scan.count = 3;
  ctx.scan.positions[1] = 9;
  ctx.settings.tncParity = "left over";
  ctx.session.comPort = 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillon::test::Rig rig;
  Context& ctx = rig.ctx;
  rig.files.contents[quillon::kConfigFileName] =
      std::string(reinterpret_cast<const char*>(data), size);
  quillon::loadConfiguration(ctx);
  const Snapshot first(ctx);
  checkLoaded(first);

  save(rig);
  scramble(ctx);
  quillon::loadConfiguration(ctx);
  check(!ctx.session.configChanged, "a saved file loads as changed");
  const Snapshot second(ctx);
  checkSame(first, second);
  // From the first save on, the file is its own fixed point.
  const std::string savedAgain = save(rig);
  quillon::loadConfiguration(ctx);
  check(save(rig) == savedAgain, "a saved file changed over a load and save");
  return 0;
}
