#include "radiolink/send_command.hpp"

#include "radiolink/bus_turn.hpp"
#include "radiolink/frames.hpp"
#include "radiolink/reply_watch.hpp"
#include "radiolink/trace.hpp"

namespace quillon {

void sendCommand(Context& ctx, uint8_t command, std::span<const uint8_t> data) {
  // A closed port would fail the write and send recovery back to the main menu from the save
  // question; once quitting has begun, a key that sends is simply without effect.
  if (ctx.session.portClosedForGood) return;
  EventModel& events = ctx.events();
  // Not into the radio's bytes, nor into a reply still to come: both frames would be lost.
  waitForTurn(ctx);
  holdReception(events);
  writeCommand(ctx, command, data);
  if (ctx.session.monitorOn) showSendTime(ctx);
  // Reception is switched on whatever held it, so the echo and the reply are taken in the wait.
  resumeReception(events);
  ctx.waits.waitTicks(pacingTicks(ctx.session.pacingCount));
  // The pacing wait is the least wait: a reply still on its way is taken before the caller reads
  // what it brings.
  waitForReply(ctx);
  if (ctx.radio.replyAwaited) ctx.radio.sent.unanswered = true;
  checkSilence(ctx);
}

int64_t pacingWaitNs(int pacingCount) {
  return tickStartNs(pacingTicks(pacingCount)) - tickStartNs(0);
}

void writeCommand(Context& ctx, uint8_t command, std::span<const uint8_t> data) {
  ctx.lastFrame = civ::buildFrame(ctx.radio.address, command, data);
  if (ctx.session.monitorOn) traceCommand(ctx, command, ctx.lastFrame);
  ctx.platform.serial.write(ctx.lastFrame, Location::kSendWrite);
  expectReply(ctx, command, ctx.lastFrame.size());
  // Whether the bus echoes is learnt from the bus: reception marks the echo when it comes.
  ctx.radio.echoAwaited = true;
  noteFrameSent(ctx);
}

}  // namespace quillon
