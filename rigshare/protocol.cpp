/*
 * Splits a request line into commands with the help of one constant table, which gives for each
 * command its names, argument count and answer labels. parseRigLine moves a Scanner over the line
 * once and takes for each command a form prefix, a name, a VFO where allowed, and then the
 * arguments. The argument count decides where the next command begins, so the first error ends the
 * line. The requests handed out point into the table.
 */
#include "rigshare/protocol.hpp"

namespace quillon {

namespace {

using C = RigCommand;

const std::vector<RigCommandSpec> kCommands = {
    {C::kGetFreq, 'f', "get_freq", 0, true, {"Frequency"}},
    {C::kSetFreq, 'F', "set_freq", 1, true, {}},
    {C::kGetMode, 'm', "get_mode", 0, true, {"Mode", "Passband"}},
    {C::kSetMode, 'M', "set_mode", 2, true, {}},
    {C::kGetVfo, 'v', "get_vfo", 0, false, {"VFO"}},
    {C::kSetVfo, 'V', "set_vfo", 1, false, {}},
    {C::kGetPtt, 't', "get_ptt", 0, true, {"PTT"}},
    {C::kSetPtt, 'T', "set_ptt", 1, true, {}},
    {C::kGetSplitVfo, 's', "get_split_vfo", 0, true, {"Split", "TX VFO"}},
    {C::kSetSplitVfo, 'S', "set_split_vfo", 2, true, {}},
    {C::kGetPowerstat, 0, "get_powerstat", 0, false, {"Power Status"}},
    {C::kGetInfo, '_', "get_info", 0, false, {"Info"}},
    {C::kGetVfoInfo, 0, "get_vfo_info", 1, false, {"Freq", "Mode", "Width", "Split", "SatMode"}},
    {C::kGetLockMode, 0, "get_lock_mode", 0, false, {"Locked"}},
    {C::kChkVfo, 0, "chk_vfo", 0, false, {"ChkVFO"}},
    {C::kSetVfoOpt, 0, "set_vfo_opt", 1, false, {}},
    {C::kDumpState, 0, "dump_state", 0, false, {}},
    {C::kDumpCaps, '1', "dump_caps", 0, false, {}},
    {C::kQuit, 'q', "quit", 0, false, {}},
};

// The VFO names Hamlib's clients write (rig_strvfo); none of them is ever a command's argument
// in the first place, so a leading one is the request's VFO.
constexpr std::string_view kVfoNames[] = {"VFOA",  "VFOB", "VFOC", "currVFO", "VFO",   "MEM",
                                          "Main",  "Sub",  "TX",   "RX",      "MainA", "MainB",
                                          "MainC", "SubA", "SubB", "SubC",    "None"};

// The match is exact, case included: "VFOA" is a VFO, "vfoa" is left to be read as an argument or
// the next command.
bool isVfoName(std::string_view w) {
  for (std::string_view n : kVfoNames) {
    if (w == n) return true;
  }
  return false;
}

// A line holds no line end (the line reader took it): CR and LF are no blanks here.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool isFormPrefix(char c) {
  return c == '+' || c == ';' || c == '|' || c == ',';
}

const RigCommandSpec* byShortName(char c) {
  if (c == 'Q') c = 'q';  // both close the connection
  // Commands with only a long name have no short one: no byte stands for them.
  if (c == 0) return nullptr;
  for (const RigCommandSpec& s : kCommands) {
    if (s.shortName == c) return &s;
  }
  return nullptr;
}

const RigCommandSpec* byLongName(std::string_view name) {
  for (const RigCommandSpec& s : kCommands) {
    if (s.longName == name) return &s;
  }
  return nullptr;
}

// A cursor over text it does not own. peek and take do not check for the end, so atEnd() must be
// false before either.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  void skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
  }
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  char take() { return text_[pos_++]; }
  std::string_view peekWord() const {
    size_t end = pos_;
    while (end < text_.size() && !isBlank(text_[end])) ++end;
    return text_.substr(pos_, end - pos_);
  }
  std::string_view word() {
    const size_t start = pos_;
    while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

const std::vector<RigCommandSpec>& rigCommands() {
  return kCommands;
}

std::vector<RigRequest> parseRigLine(std::string_view line) {
  std::vector<RigRequest> out;
  Scanner in(line);
  for (;;) {
    in.skipBlanks();
    if (in.atEnd()) break;
    // A fresh request each round, so a prefix covers one command only: "+f m" gives an extended f
    // and a plain m.
    RigRequest r;
    if (isFormPrefix(in.peek())) {
      // The cast is sound because each character isFormPrefix accepts is itself the value of a
      // RigForm.
      r.form = static_cast<RigForm>(in.take());
      // The name must follow its prefix directly, so "+ f" is malformed. This also guarantees a
      // byte for the peek below.
      if (in.atEnd() || isBlank(in.peek())) {
        r.error = rigerr::kInvalid;
        out.push_back(std::move(r));
        break;
      }
    }
    if (in.peek() == '\\') {
      in.take();
      r.spec = byLongName(in.word());
    } else {
      // One byte is the whole name and needs no blank after it: "fm" is f then m, and "F14074000"
      // is F with the argument 14074000.
      r.spec = byShortName(in.take());
    }
    if (!r.spec) {
      r.error = rigerr::kNotImplemented;
      out.push_back(std::move(r));
      break;
    }
    if (r.spec->takesVfo) {
      in.skipBlanks();
      // Peeked before it is taken, so a word that is no VFO stays in place: "F VFOB 7000000" fills
      // vfo, "F 7000000" leaves it empty.
      if (!in.atEnd() && isVfoName(in.peekWord())) r.vfo = in.word();
    }
    for (int i = 0; i < r.spec->argCount; ++i) {
      in.skipBlanks();
      if (in.atEnd()) break;
      r.args.emplace_back(in.word());
    }
    // "M USB" ends here with one argument of two. The spec stays set, so error must be looked at
    // before the request is used.
    if (static_cast<int>(r.args.size()) < r.spec->argCount) {
      r.error = rigerr::kInvalid;
      out.push_back(std::move(r));
      break;
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace quillon
