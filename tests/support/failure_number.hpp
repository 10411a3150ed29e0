#pragma once
// The error number a step fails with, for tables of failing cases.

#include <functional>

#include "platform/errors.hpp"

namespace quillon::test {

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
