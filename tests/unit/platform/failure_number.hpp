#pragma once
// The error number a step fails with, for tables of failing cases, and the step the tests name.

#include <functional>

#include "platform/errors.hpp"

namespace quillon::test {

// The step a platform test names to the call. The platform carries it into the failure and reads
// nothing of it (the table of steps belongs to the program above), so any value does.
inline constexpr Location kStep = static_cast<Location>(1);

// 0 when the step succeeds.
inline int failureNumber(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& f) {
    return f.number;
  }
  return 0;
}

}  // namespace quillon::test
