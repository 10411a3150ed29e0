/*
 * Lays out one answer as the client's bytes. Requests that failed parsing are answered first, then
 * the form picks the plain or extended layout.
 */
#include "rigshare/replies.hpp"

namespace quillon {

namespace {

std::string rprt(int code) {
  return "RPRT " + std::to_string(code) + "\n";
}

bool isGet(const RigCommandSpec& spec) {
  return !spec.resultNames[0].empty();
}

std::string plain(const RigCommandSpec& spec, const RigAnswer& a) {
  if (a.code != rigerr::kOk) return rprt(a.code);
  // The dump_caps block is followed by "RPRT 0"; any other block goes out alone.
  if (!a.block.empty()) return a.block + (spec.id == RigCommand::kDumpCaps ? rprt(a.code) : "");
  if (!isGet(spec)) return rprt(a.code);
  std::string out;
  for (const std::string& v : a.values) out += v + "\n";
  return out;
}

// "+f" answered with 14074000 gives "get_freq:", "Frequency: 14074000" and "RPRT 0" on three
// lines; with ';' the same parts share one line.
std::string extended(const RigRequest& r, const RigAnswer& a) {
  const RigCommandSpec& spec = *r.spec;
  const char sep = r.form == RigForm::kNewline ? '\n' : static_cast<char>(r.form);
  // This answer has neither the echoed command nor an RPRT line. It needs one value, as at()
  // throws without it.
  if (spec.id == RigCommand::kChkVfo && a.code == rigerr::kOk) {
    return std::string(spec.resultNames[0]) + ": " + a.values.at(0) + "\n";
  }
  std::string out(spec.longName);
  out += ':';
  if (!r.vfo.empty()) out += " " + r.vfo;
  for (const std::string& arg : r.args) out += " " + arg;
  out += sep;
  if (a.code == rigerr::kOk) {
    out += a.block;
    for (size_t i = 0; i < a.values.size() && i < spec.resultNames.size(); ++i) {
      out += std::string(spec.resultNames[i]) + ": " + a.values[i] + sep;
    }
  }
  return out + rprt(a.code);
}

}  // namespace

std::string formatRigAnswer(const RigRequest& request, const RigAnswer& answer) {
  // Comes first because spec may be null, so a parse error gets a bare RPRT line even after a
  // prefix.
  if (!request.spec || request.error != rigerr::kOk) return rprt(request.error);
  if (request.form == RigForm::kPlain) return plain(*request.spec, answer);
  return extended(request, answer);
}

}  // namespace quillon
