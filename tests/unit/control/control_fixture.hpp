#pragma once
// A rig with a radio address, reception wired and helpers that read back the frames sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "radiolink/frames.hpp"
#include "radiolink/reception.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon::test {

using Bytes = std::vector<uint8_t>;

class ControlTest : public ::testing::Test {
 protected:
  ControlTest() {
    useAddress(0x1C);
    rig.serial.opened = true;
    ctx.events().bind(kSerialSource, [this] { onSerialData(ctx); });
  }

  void useAddress(uint8_t address) {
    ctx.radio.address = address;
    ctx.radio.signatures = civ::buildReplySignatures(address);
  }

  // The next case of a table: nothing sent yet, no beep, the radio at this address.
  void nextCase(uint8_t address) {
    rig.serial.sent.clear();
    rig.display.beeps = 0;
    useAddress(address);
  }

  void setEdges(double lower, double upper) {
    ctx.radio.lowerEdge = lower;
    ctx.radio.upperEdge = upper;
  }

  void setEntry(int n, float mhz, std::string mode = "USB", std::string description = "",
                int16_t address = 0x1C) {
    ctx.book.entries[n] = MemoryEntry{mhz, std::move(mode), std::move(description), address};
    if (ctx.book.top < n) ctx.book.top = static_cast<int16_t>(n);
  }

  // Command byte and data of every frame written, in order.
  std::vector<Bytes> commands() const {
    std::vector<Bytes> out;
    for (const SentFrame& f : rig.serial.sent)
      out.emplace_back(f.bytes.begin() + 4, f.bytes.end() - 1);
    return out;
  }
  Bytes lastCommand() const {
    auto all = commands();
    return all.empty() ? Bytes{} : all.back();
  }
  int beeps() const { return rig.display.beeps; }

  // The radio's reply frame FE FE E0 A command data FD.
  Bytes reply(uint8_t command, const Bytes& data) const {
    Bytes frame{0xFE, 0xFE, 0xE0, ctx.radio.address, command};
    // Byte by byte: GCC 12 at -O3 takes a range insert here for a copy out of bounds.
    for (uint8_t b : data) frame.push_back(b);
    frame.push_back(0xFD);
    return frame;
  }

  Rig rig;
  Context& ctx = rig.ctx;
};

}  // namespace quillon::test
