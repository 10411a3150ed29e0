#pragma once
// A fake rig that listens to a radio: the radio selected, the port open and the serial-data
// event wired to the reception handler, as start-up leaves them.

#include <cstdint>

#include "core/locations.hpp"
#include "radiolink/radio_catalog.hpp"
#include "radiolink/reception.hpp"
#include "unit/core/fake_platform.hpp"

namespace quillon::test {

inline void listenToRadio(Rig& rig, uint8_t address) {
  selectRadio(rig.ctx, address);
  rig.serial.open("/dev/ttyS0", Location::kOpenPort);
  listenForFrames(rig.ctx);
  rig.ctx.events().set(kSerialSource, SourceState::kOn);
}

}  // namespace quillon::test
