#pragma once
// The program-wide failure handler.

#include "core/context.hpp"
#include "core/program_flow.hpp"
#include "platform/errors.hpp"

namespace quillon {

// Decides how the program goes on after a failure: returns the start-up step to continue at, or
// throws ProgramEnd after the report. A failure inside the handler itself ends the program with
// a short report.
ReEntryPoint recoverFromError(Context& ctx, const Failure& failure);

}  // namespace quillon
