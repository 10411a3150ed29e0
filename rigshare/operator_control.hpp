#pragma once
// The rig server's commands as the program carries them out: each one calls the operation that
// the same change typed on the keyboard calls, so the screen, the monitor file and the reply
// display cannot tell a client from the operator.

#include <functional>

#include "core/context.hpp"
#include "rigshare/rig_control.hpp"

namespace quillon {

class OperatorRigControl : public RigControl {
 public:
  explicit OperatorRigControl(Context& ctx) : ctx_(ctx) {}

  std::optional<int64_t> frequencyHz() override;
  std::optional<RigMode> mode() override;
  RigVfo vfo() override;
  int setFrequencyHz(double hz) override;
  int setMode(uint8_t modeCode, bool data) override;
  int setVfo(RigVfo vfo) override;
  RigIdentity identity() override;
  int setPtt(bool on, const std::string& who) override;
  void unkeyAtOnce() override;
  std::optional<bool> ptt() override;
  std::optional<int64_t> keyedSinceNs() override;
  bool portClosed() override;
  bool reportStanding() override { return ctx_.session.reportStanding; }

 private:
  bool bandEdgesUnknown() const;
  // Band Edge Read, then a wait for the reply, which takes longer than the pacing wait.
  void readBandEdgesFirst();
  // A change from a client ends a program-memory scan, as Esc would.
  void stopScan();
  void switchTo(RigVfo vfo);
  // A read's value that has not come in the reply time may still come a while after.
  void awaitLateReply(const std::function<bool()>& known);
  // What the radio answered to the frames send sent, as a Hamlib error number.
  template <class Send>
  int answered(Send send);
  static int answerOf(const RadioState::SendOutcome& sent);

  Context& ctx_;
};

}  // namespace quillon
