#include "rigshare/commands.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace quillon {

namespace {

struct ModeInfo {
  const char* name;
  uint8_t code;        // CI-V mode code
  unsigned hamlibBit;  // Hamlib's mode mask bit
  int passbandHz;      // normal width
};

// In CI-V code order.
constexpr std::array<ModeInfo, 6> kModes = {{
    {"LSB", 0x00, 0x08, 2400},
    {"USB", 0x01, 0x04, 2400},
    {"AM", 0x02, 0x01, 6000},
    {"CW", 0x03, 0x02, 500},
    {"RTTY", 0x04, 0x10, 2400},
    {"FM", 0x05, 0x20, 15000},
}};
// Hamlib's mask bits and normal widths of the modes beyond the six that the newer radios have.
struct HamlibMode {
  std::string_view name;
  uint64_t bit;
  int passbandHz;
};
constexpr HamlibMode kMoreModes[] = {{"WFM", 1ULL << 6, 230000}, {"CWR", 1ULL << 7, 500},
                                     {"RTTYR", 1ULL << 8, 2400}, {"D-STAR", 1ULL << 24, 6000},
                                     {"PSK", 1ULL << 30, 2400},  {"PSKR", 1ULL << 31, 2400}};

struct ModeBits {
  uint64_t bit = 0;
  int passbandHz = 0;
};
ModeBits bitsOf(std::string_view name) {
  for (const ModeInfo& m : kModes) {
    if (name == m.name) return {m.hamlibBit, m.passbandHz};
  }
  for (const HamlibMode& m : kMoreModes) {
    if (name == m.name) return {m.bit, m.passbandHz};
  }
  return {};
}
// Hamlib's PKTLSB, PKTUSB and PKTFM: a radio with a data mode has them.
constexpr uint64_t kPacketModes = (1ULL << 10) | (1ULL << 11) | (1ULL << 12);

uint64_t modeMask(const RigIdentity& id) {
  uint64_t mask = 0;
  for (const RigModeCode& m : id.modes) mask |= bitsOf(m.hamlibName).bit;
  return id.dataMode ? mask | kPacketModes : mask;
}
// Hamlib's VFO bits: VFO A, VFO B and memory.
constexpr const char* kVfoMask = "0x10000003";
constexpr int kNarrowDivisor = 2;

const ModeInfo* modeByName(std::string_view name) {
  for (const ModeInfo& m : kModes) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

// Hamlib's data modes are the voice modes with the data input: a radio without a data mode
// takes them as the voice mode, as rigctld's ICOM backend does.
struct DataMode {
  std::string_view name;
  std::string_view voice;
};
constexpr DataMode kDataModes[] = {
    {"PKTUSB", "USB"}, {"PKTLSB", "LSB"}, {"PKTFM", "FM"}, {"PKTAM", "AM"}};

// The other modes Hamlib's clients name; none of the radios served has them.
constexpr std::string_view kOtherModes[] = {
    "CWR", "RTTYR", "WFM", "AMS",    "ECSSUSB", "ECSSLSB", "FAX",  "SAM",     "SAL",
    "SAH", "DSB",   "FMN", "PKTFMN", "P25",     "D-STAR",  "DPMR", "NXDN-VN", "NXDN-N",
    "DCR", "AM-N",  "PSK", "PSKR",   "DD",      "C4FM",    "SPEC", "CWN",     "IQ"};

struct ModeRequest {
  std::optional<uint8_t> code;  // none: the radio has no such mode
  bool known = false;           // a mode Hamlib names, had or not
  bool data = false;            // with the data mode on
};

ModeRequest modeRequest(std::string_view name, const RigIdentity& id) {
  ModeRequest r;
  for (const DataMode& d : kDataModes) {
    if (name != d.name) continue;
    name = d.voice;
    r.data = id.dataMode;
  }
  r.known = modeByName(name) != nullptr;
  for (std::string_view other : kOtherModes) r.known = r.known || name == other;
  for (const RigModeCode& m : id.modes) {
    if (name == m.hamlibName) r.code = m.code;
  }
  return r;
}

const char* vfoName(RigVfo v) {
  switch (v) {
    case RigVfo::kA:
      return "VFOA";
    case RigVfo::kB:
      return "VFOB";
    case RigVfo::kMemory:
      break;
  }
  return "MEM";
}

// A VFO as clients name it; "currVFO" is the one in use, and so are the receiving and the
// transmitting VFO while split is off.
bool parseVfo(std::string_view s, RigVfo current, RigVfo& out) {
  if (s == "VFOA" || s == "Main" || s == "MainA") {
    out = RigVfo::kA;
  } else if (s == "VFOB" || s == "Sub" || s == "MainB") {
    out = RigVfo::kB;
  } else if (s == "MEM") {
    out = RigVfo::kMemory;
  } else if (s == "currVFO" || s == "VFO" || s == "RX" || s == "TX") {
    out = current;
  } else {
    return false;
  }
  return true;
}

// The whole token as a number, or nothing.
bool parseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  // The end test refuses trailing text such as "14x"; the finite test refuses "inf" and "nan",
  // which strtod accepts.
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parseWhole(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  // "12.5" fails here, since strtol stops at the point. On overflow strtol returns a limit of
  // long, which ERANGE keeps from passing as the client's number.
  if (end != s.c_str() + s.size() || errno == ERANGE) return false;
  out = v;
  return true;
}

RigAnswer values(std::vector<std::string> v) {
  return RigAnswer{rigerr::kOk, std::move(v), {}};
}

RigAnswer code(int c) {
  return RigAnswer{c, {}, {}};
}

// Carries out a request on the VFO it names. The radio reads and sets only the VFO in use, so
// another one is switched to for the request and switched back after it, as Hamlib does for
// such radios; the VFO's own value is read from the radio on the way.
template <class Op>
RigAnswer onVfo(const RigRequest& r, RigControl& c, Op op) {
  const RigVfo before = c.vfo();
  RigVfo target = before;
  if (!r.vfo.empty() && !parseVfo(r.vfo, before, target)) return code(rigerr::kInvalid);
  if (target == before) return op();
  // A switch that failed is undone by setVfo itself.
  const int switched = c.setVfo(target);
  if (switched != rigerr::kOk) return code(switched);
  RigAnswer a = op();
  c.setVfo(before);
  return a;
}

RigAnswer setFrequency(const RigRequest& r, RigControl& c) {
  double hz;
  if (!parseNumber(r.args[0], hz) || hz <= 0) return code(rigerr::kInvalid);
  return onVfo(r, c, [&] { return code(c.setFrequencyHz(hz)); });
}

RigAnswer setMode(const RigRequest& r, RigControl& c) {
  const ModeRequest m = modeRequest(r.args[0], c.identity());
  long passband;
  // 0 asks for the normal width and -1 for no change; a width is taken, but these radios choose
  // their filter on the front panel only.
  if (!m.known || !parseWhole(r.args[1], passband) || passband < -1) return code(rigerr::kInvalid);
  if (!m.code) return code(rigerr::kRejected);  // as the radio answers a mode it lacks
  return onVfo(r, c, [&] { return code(c.setMode(*m.code, m.data)); });
}

// A value the program did not know and the radio did not answer when asked is rigctld's
// time-out, never a made-up 0 Hz or an empty mode.
RigAnswer getFrequency(const RigRequest& r, RigControl& c) {
  return onVfo(r, c, [&] {
    const std::optional<int64_t> hz = c.frequencyHz();
    return hz ? values({std::to_string(*hz)}) : code(rigerr::kTimeout);
  });
}

RigAnswer getMode(const RigRequest& r, RigControl& c) {
  return onVfo(r, c, [&] {
    const std::optional<RigMode> m = c.mode();
    return m ? values({m->name, std::to_string(m->passbandHz)}) : code(rigerr::kTimeout);
  });
}

RigAnswer setVfo(const RigRequest& r, RigControl& c) {
  const RigVfo current = c.vfo();
  RigVfo v;
  if (!parseVfo(r.args[0], current, v)) return code(rigerr::kInvalid);
  // The VFO asked for is already in use, so nothing is sent and a running scan goes on; setVfo
  // would stop it.
  if (r.args[0] == "currVFO") return code(rigerr::kOk);
  return code(c.setVfo(v));
}

RigAnswer setSplit(const RigRequest& r) {
  long split;
  if (!parseWhole(r.args[0], split) || split < 0) return code(rigerr::kInvalid);
  // The radios have no split operation over the bus: only "off" can be honoured.
  return code(split == 0 ? rigerr::kOk : rigerr::kNotAvailable);
}

RigAnswer vfoInfo(const RigRequest& r, RigControl& c) {
  RigRequest named = r;
  named.vfo = r.args[0];
  return onVfo(named, c, [&] {
    const std::optional<int64_t> hz = c.frequencyHz();
    const std::optional<RigMode> m = hz ? c.mode() : std::nullopt;
    if (!m) return code(rigerr::kTimeout);
    return values({std::to_string(*hz), m->name, std::to_string(m->passbandHz), "0", "0"});
  });
}

RigAnswer setPtt(const RigRequest& r, RigControl& c, const RigClient& client) {
  long ptt;
  // 1 keys, and so do 2 and 3 (the microphone and the data input): the radio has one PTT.
  if (!parseWhole(r.args[0], ptt) || ptt < 0 || ptt > 3) return code(rigerr::kInvalid);
  if (!c.identity().catPtt) return code(rigerr::kNotAvailable);
  // The protocol has no authentication: only who may key the transmitter keys it.
  if (ptt != 0 && !client.mayTransmit) return code(rigerr::kNotPermitted);
  return onVfo(r, c, [&] { return code(c.setPtt(ptt != 0, client.name)); });
}

RigAnswer getPtt(const RigRequest& r, RigControl& c) {
  if (!c.identity().catPtt) return values({"0"});
  return onVfo(r, c, [&] {
    const std::optional<bool> on = c.ptt();
    if (!on) return code(rigerr::kTimeout);
    return values({*on ? "1" : "0"});
  });
}

RigAnswer answer(const RigRequest& r, RigControl& c, const RigClient& client) {
  switch (r.spec->id) {
    case RigCommand::kGetFreq:
      return getFrequency(r, c);
    case RigCommand::kSetFreq:
      return setFrequency(r, c);
    case RigCommand::kGetMode:
      return getMode(r, c);
    case RigCommand::kSetMode:
      return setMode(r, c);
    case RigCommand::kGetVfo:
      return values({vfoName(c.vfo())});
    case RigCommand::kSetVfo:
      return setVfo(r, c);
    case RigCommand::kGetPtt:
      return getPtt(r, c);
    case RigCommand::kSetPtt:
      return setPtt(r, c, client);
    case RigCommand::kGetSplitVfo:
      return values({"0", vfoName(c.vfo())});
    case RigCommand::kSetSplitVfo:
      return setSplit(r);
    case RigCommand::kGetPowerstat:
      return values({"1"});
    case RigCommand::kGetInfo:
      return values({c.identity().name + " through Quillon"});
    case RigCommand::kGetVfoInfo:
      return vfoInfo(r, c);
    case RigCommand::kGetLockMode:
      return values({"0"});
    case RigCommand::kChkVfo:
      // Requests may name their VFO, and the named one is served.
      return values({"1"});
    case RigCommand::kSetVfoOpt:
      // Requests are taken with and without their VFO either way.
      return code(rigerr::kOk);
    case RigCommand::kDumpState:
      return RigAnswer{rigerr::kOk, {}, dumpState(c.identity())};
    case RigCommand::kDumpCaps:
      return RigAnswer{rigerr::kOk, {}, dumpCaps(c.identity())};
    case RigCommand::kQuit:
      break;
  }
  return code(rigerr::kOk);
}

std::string hexMask(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string rangeLines(const RigIdentity& id, const char* powers) {
  std::string s;
  for (const RigRange& r : id.ranges) {
    s += std::to_string(r.lowerHz) + ".000000 " + std::to_string(r.upperHz) + ".000000 " +
         hexMask(modeMask(id)) + " " + powers + " " + kVfoMask + " 0x1\n";
  }
  return s;
}

}  // namespace

RigMode rigModeOf(const std::string& modeText) {
  std::string t;
  for (char ch : modeText) {
    if (ch != ' ') t += ch;
  }
  // Blanks are gone by now, so " FM-N " is recognised too and gives FM with 15000 / 2 = 7500 Hz.
  // The suffix must come off before the names are compared.
  const bool narrow = t.size() > 2 && t.compare(t.size() - 2, 2, "-N") == 0;
  if (narrow) t.resize(t.size() - 2);
  if (t == "SSB(R7000)") t = "USB";  // the receiver reports SSB without a side
  const ModeInfo* m = modeByName(t);
  // An empty name tells the caller that the text shows no mode; ContextRigControl::mode then tries
  // the received report.
  if (!m) return {};
  return {m->name, narrow ? m->passbandHz / kNarrowDivisor : m->passbandHz};
}

RigMode rigModeOfReport(std::string_view t, std::span<const ModelMode> modelModes) {
  // Newest byte first: a mode byte alone, or a filter byte and then the mode byte.
  auto hex = [&t](size_t pair) -> int {
    int v = 0;
    for (size_t i = 2 * pair; i < 2 * pair + 2; ++i) {
      const char ch = t[i];
      if (ch < '0' || ch > '9') return -1;  // BCD digits only
      v = v * 10 + (ch - '0');
    }
    return v;
  };
  constexpr size_t kModeOnly = 12, kWithFilter = 14;
  constexpr int kFilterNarrow = 2;
  int code, filter = -1;
  if (t.size() == kModeOnly) {
    code = hex(0);
  } else if (t.size() == kWithFilter) {
    filter = hex(0);
    code = hex(1);
  } else {
    return {};
  }
  if (code < 0) return {};
  if (code >= static_cast<int>(kModes.size())) {
    // Beyond the six, the modes the radio's record has, by the names Hamlib gives them.
    // The code was read as two decimal digits, as the radios write it (PSK is 12h).
    for (const ModelMode& m : modelModes) {
      if ((m.code >> 4) * 10 + (m.code & 0x0F) != code) continue;
      const int width = bitsOf(m.hamlibName).passbandHz;
      return {std::string(m.hamlibName), filter == kFilterNarrow ? width / kNarrowDivisor : width};
    }
    return {};
  }
  // The IC-R7000 reports SSB as FM with filter 00.
  if (code == 0x05 && filter == 0) code = 0x01;
  const ModeInfo& m = kModes[static_cast<size_t>(code)];
  return {m.name, filter == kFilterNarrow ? m.passbandHz / kNarrowDivisor : m.passbandHz};
}

RigOutcome answerWithPortClosed(const RigRequest& request) {
  if (!request.spec || request.error != rigerr::kOk) {
    return {formatRigAnswer(request, code(request.error)), false, request.error};
  }
  if (request.spec->id == RigCommand::kQuit)
    return {formatRigAnswer(request, code(rigerr::kOk)), true, rigerr::kOk};
  // rigctld's answer when its radio's port fails: every Hamlib client takes it as an I/O error
  // of the radio and keeps its connection, where a closed connection makes some reconnect at
  // once to the listener that is still open. Nothing is read or drawn for it either: the screen
  // may no longer be the main screen.
  return {formatRigAnswer(request, code(rigerr::kIo)), false, rigerr::kIo};
}

RigOutcome carryOut(const RigRequest& request, RigControl& control, const RigClient& client) {
  if (!request.spec || request.error != rigerr::kOk || control.portClosed()) {
    return answerWithPortClosed(request);
  }
  const RigAnswer a = answer(request, control, client);
  return {formatRigAnswer(request, a), request.spec->id == RigCommand::kQuit, a.code};
}

std::string dumpState(const RigIdentity& id) {
  std::string s = "1\n" + std::to_string(id.hamlibModel) + "\n0\n";
  s += rangeLines(id, "-1 -1");
  s += "0 0 0 0 0 0 0\n";
  if (id.transmits) s += rangeLines(id, "1000 100000");
  s += "0 0 0 0 0 0 0\n";
  s += hexMask(modeMask(id)) + " 10\n0 0\n";
  for (const RigModeCode& m : id.modes) {
    const ModeBits b = bitsOf(m.hamlibName);
    if (b.bit) s += hexMask(b.bit) + " " + std::to_string(b.passbandHz) + "\n";
  }
  s += "0 0\n";
  s += "0\n0\n0\n0\n\n\n";  // no RIT, XIT, IF shift, announcements, preamplifier, attenuator
  for (int i = 0; i < 6; ++i) s += "0x0\n";  // functions, levels and parameters: none
  // PTT type 1 is Hamlib's "rig capable": keyed by a command to the radio.
  s += std::string("vfo_ops=0x0\nptt_type=") + (id.catPtt ? "0x1" : "0x0") +
       "\ntargetable_vfo=0x3\nhas_set_vfo=1\nhas_get_vfo=1\n"
       "has_set_freq=1\nhas_get_freq=1\nhas_set_conf=0\nhas_get_conf=0\nhas_power2mW=0\n"
       "has_mW2power=0\ntimeout=3000\n";
  s += "rig_model=" + std::to_string(id.hamlibModel) + "\n";
  s += "rigctld_version=Quillon\ndone\n";
  return s;
}

std::string dumpCaps(const RigIdentity& id) {
  const std::string yes = "Y", no = "N";
  std::string s = "Caps dump for model: " + std::to_string(id.hamlibModel) + "\n";
  s += "Model name:\t" + id.name + "\nMfg name:\tIcom\nBackend version:\tQuillon\n";
  s += "Backend status:\tStable\n";
  s += std::string("Rig type:\t") + (id.transmits ? "Transceiver" : "Receiver") + "\n";
  s += std::string("PTT type:\t") + (id.catPtt ? "Rig capable" : "None") + "\n";
  s += "DCD type:\tNone\nPort type:\tNetwork link\n";
  s += "Has targetable VFO: Y\nHas async data support: N\n";
  s += "Mode list: ";
  for (const RigModeCode& m : id.modes) s += m.hamlibName + " ";
  if (id.dataMode) s += "PKTLSB PKTUSB PKTFM ";
  s += "\nVFO list: VFOA VFOB MEM \n";
  s += "Memories:\n\t" + std::to_string(id.firstChannel) + ".." + std::to_string(id.lastChannel) +
       ":   \tMEM\n";
  for (size_t i = 0; i < id.ranges.size(); ++i) {
    s += "RX ranges #" + std::to_string(i + 1) + ":\n\t" + std::to_string(id.ranges[i].lowerHz) +
         " Hz - " + std::to_string(id.ranges[i].upperHz) + " Hz\n";
  }
  const std::pair<const char*, bool> can[] = {
      {"Can set Frequency", true}, {"Can get Frequency", true},  {"Can set Mode", true},
      {"Can get Mode", true},      {"Can set VFO", true},        {"Can get VFO", true},
      {"Can set PTT", id.catPtt},  {"Can get PTT", true},        {"Can set Split VFO", false},
      {"Can get Split VFO", true}, {"Can get Power Stat", true}, {"Can get Info", true},
  };
  for (const auto& [what, ok] : can) s += std::string(what) + ":\t" + (ok ? yes : no) + "\n";
  return s;
}

}  // namespace quillon
