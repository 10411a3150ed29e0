#pragma once
// The text protocol of Hamlib's network rig daemon, as its clients speak it: one request line in,
// the commands it holds out, each ready to be carried out and answered. Nothing here touches a
// socket or the radio.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Hamlib's error numbers, as RPRT lines carry them.
namespace rigerr {
inline constexpr int kOk = 0;
inline constexpr int kInvalid = -1;         // invalid parameter, malformed request
inline constexpr int kNotImplemented = -4;  // unknown command
inline constexpr int kTimeout = -5;         // the radio did not answer
inline constexpr int kIo = -6;              // the radio cannot be reached: its port is closed
inline constexpr int kRejected = -9;        // the radio refuses it (or no room for a client)
inline constexpr int kNotAvailable = -11;   // the radio has no such function
inline constexpr int kNotPermitted = -19;   // this client may not do it
}  // namespace rigerr

enum class RigCommand {
  kGetFreq,
  kSetFreq,
  kGetMode,
  kSetMode,
  kGetVfo,
  kSetVfo,
  kGetPtt,
  kSetPtt,
  kGetSplitVfo,
  kSetSplitVfo,
  kGetPowerstat,
  kGetInfo,
  kGetVfoInfo,
  kGetLockMode,
  kChkVfo,
  kSetVfoOpt,
  kDumpState,
  kDumpCaps,
  kQuit,
};

struct RigCommandSpec {
  RigCommand id;
  char shortName;  // 0 when the command has only its long form
  std::string_view longName;
  int argCount;
  // Whether a VFO may come before the arguments, as clients in VFO mode send it ("f VFOB").
  bool takesVfo;
  // Names of the values a get answers with, for the extended response form.
  std::array<std::string_view, 5> resultNames;
};

// How the answer is laid out: plain values, or the extended form whose prefix character also
// separates its lines ('+' separates with newlines).
enum class RigForm : char {
  kPlain = 0,
  kNewline = '+',
  kSemicolon = ';',
  kBar = '|',
  kComma = ','
};

struct RigRequest {
  const RigCommandSpec* spec = nullptr;  // null when error says why there is no command
  RigForm form = RigForm::kPlain;
  std::string vfo;  // the VFO the request names before its arguments; empty: the one in use
  std::vector<std::string> args;
  int error = rigerr::kOk;  // kInvalid (malformed) or kNotImplemented (unknown command)
};

// Longest request line taken, without its line end.
inline constexpr size_t kRigLineMax = 4096;

// The commands of one request line (its line end already removed), in order. A malformed or
// unknown command ends the line: what follows it cannot be told apart from its arguments.
// Commands are known by their printable names only: any other byte is an unknown command.
std::vector<RigRequest> parseRigLine(std::string_view line);

// The table of known commands (for the fuzzer and the tests).
const std::vector<RigCommandSpec>& rigCommands();

}  // namespace quillon
