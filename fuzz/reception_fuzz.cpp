// Feeds arbitrary bytes from the radio to the reception handler and the waits' quiet path, in
// chunks of arbitrary size, for a radio address and band edges taken from the input, with the
// monitor file opened and closed along the way. After every run the radio state holds only values a
// report can carry and the received text stays bounded; the same stream leaves the same state
// however it was split into runs, and reception never answers the radio.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "radiolink/radio_catalog.hpp"
#include "radiolink/reception.hpp"
#include "unit/core/fake_platform.hpp"
#include "unit/radiolink/radio_rig.hpp"

namespace {

using quillon::Location;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "reception_fuzz: %s\n", what);
    std::abort();
  }
}

bool isUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The input read from its front: settings first, then the chunks, so a mutation of the stream
// leaves the settings alone.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t remaining() const { return size_ - pos_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::vector<uint8_t> bytes(size_t n) {
    n = std::min(n, remaining());
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }
  template <class T>
  T raw() {
    T v{};
    const std::vector<uint8_t> b = bytes(sizeof v);
    if (!b.empty()) std::memcpy(&v, b.data(), b.size());
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

uint8_t chooseAddress(Input& in) {
  const uint8_t pick = in.byte();
  // Mostly a radio of the catalog, whose frames the rest of the input may then hit; any byte
  // otherwise, as a MemoryBook recall can make current.
  if (pick < 208) return quillon::radioCatalog()[pick % quillon::kCatalogSize].address;
  return in.byte();
}

double chooseEdge(Input& in) {
  switch (in.byte() % 4) {
    case 0:
      return 0;  // as at start-up
    case 1:
      return 99999.0 * in.raw<uint32_t>() / UINT32_MAX;  // what ReadBandEdges and radios give
    case 2:
      return in.raw<double>();  // infinities and NaN included
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

void setMonitor(quillon::test::Rig& rig, bool on) {
  auto& ctx = rig.ctx;
  if (on == ctx.session.monitorOn) return;
  if (on) {
    ctx.monitorFile = rig.files.openAppend("MONITOR.QLN", Location::kMonitorOpen);
  } else {
    ctx.monitorFile.reset();
  }
  ctx.session.monitorOn = on;
}

bool same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// A value a reply of ten BCD digits at most can carry, in MHz.
bool reportable(double mhz) {
  return mhz >= 0 && mhz < 1e5;
}

// What the radio state held before a run, to tell the values that run decoded.
struct Before {
  explicit Before(const quillon::RadioState& r)
      : lower(r.lowerEdge), upper(r.upperEdge), offset(r.offset) {}
  double lower, upper, offset;
};

void checkState(const quillon::test::Rig& rig, const Before& before) {
  const auto& radio = rig.ctx.radio;
  check(radio.receivedText.size() <= quillon::kReceivedTextLimit, "received text over its limit");
  check(radio.receivedText.size() % 2 == 0, "received text holds half a byte");
  for (char c : radio.receivedText) check(isUpperHex(c), "received text holds a non-hex character");
  check(rig.serial.sent.empty(), "reception sent something to the radio");
  check(radio.frequency == 0 || reportable(radio.frequency), "a frequency no report can carry");
  if (!same(radio.lowerEdge, before.lower) || !same(radio.upperEdge, before.upper)) {
    check(reportable(radio.lowerEdge) && reportable(radio.upperEdge),
          "band edges no report can carry");
  }
  if (!same(radio.offset, before.offset)) {
    check(std::isfinite(radio.offset) && std::fabs(radio.offset) < 1e5,
          "an offset no report can carry");
  }
  check(radio.modeText.size() <= 16, "a mode text longer than any label");
  for (int row = 1; row <= quillon::ScreenBuffer::kRows; ++row) {
    check(rig.screen.text(row).size() == quillon::ScreenBuffer::kCols, "a screen row of odd size");
  }
}

void start(quillon::test::Rig& rig, uint8_t address, double lower, double upper) {
  quillon::test::listenToRadio(rig, address);
  rig.ctx.radio.lowerEdge = lower;
  rig.ctx.radio.upperEdge = upper;
}

void serve(quillon::test::Rig& rig) {
  const Before before(rig.ctx.radio);
  quillon::onSerialData(rig.ctx);
  checkState(rig, before);
}

// Runs until everything waiting has been read.
void serveAll(quillon::test::Rig& rig) {
  for (int runs = 0; rig.serial.waiting() > 0; ++runs) {
    check(runs < 1000, "the receive buffer does not empty");
    serve(rig);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t address = chooseAddress(in);
  const double lower = chooseEdge(in);
  const double upper = chooseEdge(in);
  quillon::test::Rig rig;
  start(rig, address, lower, upper);

  std::vector<uint8_t> stream;
  while (in.remaining() > 0) {
    // One control byte per chunk: its length, whether monitoring is on while it is handled,
    // and whether the handler runs until the buffer is empty or just once (leaving bytes for
    // a later run, as when more than one read's worth has arrived).
    const uint8_t control = in.byte();
    const size_t length = (control & 0x3F) == 0x3F ? 300 : (control & 0x3F);
    const bool monitor = control & 0x40;
    const bool untilEmpty = control & 0x80;
    const std::vector<uint8_t> chunk = in.bytes(length);
    stream.insert(stream.end(), chunk.begin(), chunk.end());

    setMonitor(rig, monitor);
    rig.serial.inject(chunk);
    rig.serial.fillReceiveBuffer();
    // A chunk of even length goes first to the waits' quiet path, which takes it only when it
    // ends no frame; the handler serves what it leaves.
    const Before before(rig.ctx.radio);
    if (chunk.size() % 2 == 0 && quillon::takeQuietBytes(rig.ctx, rig.ctx.platform.mono.nowNs())) {
      checkState(rig, before);
    } else {
      serve(rig);
    }
    if (untilEmpty) serveAll(rig);
  }
  serveAll(rig);

  // However the bytes were split into runs, and whether or not they were traced, the same
  // stream leaves the same state as when it arrives at once.
  quillon::test::Rig whole;
  start(whole, address, lower, upper);
  whole.serial.inject(stream);
  whole.serial.fillReceiveBuffer();
  serveAll(whole);
  const auto& a = rig.ctx.radio;
  const auto& b = whole.ctx.radio;
  check(a.receivedText == b.receivedText, "received text depends on how the bytes were split");
  check(same(a.frequency, b.frequency), "frequency depends on how the bytes were split");
  check(same(a.lowerEdge, b.lowerEdge) && same(a.upperEdge, b.upperEdge),
        "band edges depend on how the bytes were split");
  check(same(a.offset, b.offset), "offset depends on how the bytes were split");
  check(a.modeText == b.modeText, "mode depends on how the bytes were split");
  return 0;
}
