#pragma once
// The plain state objects of a run. One Context (core/context.hpp) owns them all; each
// subsystem reads and changes them through its own operations.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/line_speed.hpp"

namespace quillon {

// The eleven texts received frames are recognised by, in the order they are tried.
using ReplySignatures = std::array<std::string, 11>;

// Where the band edges came from: none yet, a band-edge read awaiting its answer, the radio's
// answer, or the model's coverage (a radio that refused the read or did not answer it, or one
// tuned into another of its model's ranges since it answered).
enum class EdgeSource : uint8_t { kNone, kAwaited, kRadio, kCoverage };

// Band edges the radio itself answered, and the address of the radio that answered them.
struct AnsweredEdges {
  uint8_t address;
  double lower;  // MHz
  double upper;
};

// What the radio link knows of the radio (shared with radio control).
struct RadioState {
  uint8_t address = 0x04;        // current radio address
  bool entryInKhz = false;       // frequency entry unit
  ReplySignatures signatures{};  // for the current address
  double frequency = 0;          // MHz
  // The radio reported no frequency (an empty memory channel): the screen shows none since.
  bool frequencyUnknown = false;
  double lowerEdge = 0;
  double upperEdge = 0;
  EdgeSource edgeSource = EdgeSource::kNone;
  // The radio's band-edge answers this run, none overlapping another of the same address: a radio
  // with several ranges answers with the range it is in, and gets its own edges back when it is
  // tuned into that range again. A few kept, the oldest given up first.
  std::vector<AnsweredEdges> answeredEdges;
  double offset = 0;
  std::string modeText;
  std::string modeReport;  // ReceivedText of the last mode frame, for the sharing programs
  // What every byte heard reads or changes stands together, on as few cache lines as it fills.
  std::string receivedText;  // of the frame now arriving, newest byte first
  // Characters collected since the last jam byte of the frame now arriving; none without one.
  std::optional<size_t> collectedSinceJam;
  // The frame last sent has not been heard back yet; its acknowledgement then stands for its
  // echo (interfaces that suppress the echo).
  bool echoAwaited = false;
  // The bus as the link last heard it (steady clock, ns): when its last byte came, and until
  // when the reply the last frame sent asked for can still be arriving while it has not come.
  std::optional<int64_t> lastByteHeardNs;
  bool replyAwaited = false;
  int64_t replyDueByNs = 0;
  int16_t memoryChannel = 0;
  // The VFO the radio last reported or was switched to, and whether memory mode was chosen
  // since; kept for the programs that share the radio, the screen shows the same.
  char vfo = 'A';
  bool memoryMode = false;
  // The transmitter, keyed through the program (by a sharing program) and not unkeyed since:
  // every end of the run unkeys it before the port closes. transmitter names who keyed it.
  bool transmitting = false;
  std::string transmitter;
  int64_t transmittingSinceNs = 0;
  // When an unkey was last written that the bus has neither carried back intact nor the radio
  // acknowledged: until one of them comes, the transmitter is still counted as keyed.
  std::optional<int64_t> unkeyWrittenNs;
  // The radio's data mode as last set or read (a radio that has one), since when it stands, and
  // what the radio last reported of it (a data-mode read).
  bool dataMode = false;
  std::optional<int64_t> dataModeKnownNs;
  std::optional<bool> dataModeReport;
  // What the radio last reported of its transmitter (PTT read), none before it has.
  std::optional<bool> pttReport;
  // What came of the frames sent since a caller last cleared it, for the callers that answer for
  // them (the sharing programs): a frame the radio did not answer within its reply time, or one
  // it refused (FA).
  struct SendOutcome {
    bool unanswered = false;
    bool refused = false;
  } sent;
  // Since when (steady clock, ns) the frames sent have gone without any frame from the radio;
  // none while the radio has answered the last one. And whether the main screen says so.
  std::optional<int64_t> unansweredSinceNs;
  bool silenceShown = false;
};

// What the run keeps besides the radio's state: the console flags, the pacing count, the COM port
// and the last device-level report.
struct SessionState {
  bool configChanged = false;
  bool monitorOn = false;
  bool receptionStopped = false;
  bool hardwareScanOn = false;
  bool scanRunning = false;        // the program-memory scan is stepping or paused
  bool scanStopRequested = false;  // a sharing program tuned the radio: the scan ends
  bool portStepReached = false;
  bool portClosedForGood = false;  // quitting has closed the port: nothing more goes out
  // A failure report waits for the operator: no client's request is carried out meanwhile.
  bool reportStanding = false;
  // The operator answered the save question and the answer was carried out: saved, or not
  // wanted. Any other end with configChanged set keeps the settings in a file of their own.
  bool configSettled = false;
  int pacingCount = 0;
  double comPort = 1;
  // The serial line's speed in bits per second; the times the bus takes follow from it.
  int lineSpeed = kDefaultLineSpeed;
  // The radio named for this session (QUILLON_RADIO): it stands in for the configuration file's
  // radio choice, without changing what is saved, until the operator chooses in the radio menu.
  std::optional<uint8_t> radioOverride;
  // The last device-level report of the run; shown on every later fatal report.
  int deviceCode = 0;
  std::string deviceName;
  // What the operator needs to know beside the next fatal report (where the work it cut off
  // was kept); shown below its prompt and repeated after the run.
  std::string reportAdvice;
};

struct MemoryEntry {
  float frequency = 0;  // MHz; the entry is empty unless above 0
  std::string mode;     // mode name
  std::string description;
  int16_t address = 0;  // bus address of the radio it was captured from
};

struct MemoryBook {
  static constexpr int kSlots = 100;  // entries 1 to 99 are usable
  std::array<MemoryEntry, kSlots> entries{};
  int16_t top = 0;  // highest entry number in use
};

struct ScanList {
  static constexpr int kSlots = 100;  // positions 1 to 99 are usable
  std::array<int16_t, kSlots> positions{};
  int16_t count = 0;
  int16_t delaySeconds = 2;
};

// What the configuration file holds besides the book and the scan list.
struct StoredSettings {
  int radioChoiceLoaded = 5;  // radio number as read at start-up
  int tncPort = 0;
  int tncBaud = 0;
  int tncDataBits = 0;
  int tncStopBits = 0;
  std::string tncParity;
  // What a save would have written right after the settings were loaded (or taken from an
  // empty file): a run whose save would write the same has nothing of the operator's to keep.
  std::string textAsLoaded;
};

// The program's own clock: UTC plus an offset the operator sets; the system clock is untouched.
struct ClockState {
  int64_t offsetSeconds = 0;
};

}  // namespace quillon
