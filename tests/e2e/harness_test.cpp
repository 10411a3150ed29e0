// The harness itself: a program that cannot be started is reported at once with its reason,
// not found later as a screen that stays empty until a wait runs out.

#include "e2e/harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace e2e {
namespace {

TEST(Harness, AProgramThatCannotStartIsReportedAtOnceWithTheStepAndItsErrno) {
  Harness h;
  QuillonOptions options;
  // Hiding a path that does not exist fails in the child before the program runs; the errno
  // depends on the machine (no such file for root, no mount namespace for anyone else, a root
  // that is no mount point in a chroot).
  options.hiddenPaths = {h.dir() + "/no-such-path"};
  const auto start = std::chrono::steady_clock::now();
  try {
    h.startQuillon(options);
    FAIL() << "started although the child could not run the program";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    const std::string step = "hiding paths: ";
    ASSERT_EQ(what.rfind("cannot start ", 0), 0u) << what;
    const size_t at = what.find(step);
    ASSERT_NE(at, std::string::npos) << what;
    const std::string reason = what.substr(at + step.size());
    EXPECT_NE(reason, "") << what;
    EXPECT_NE(reason, std::strerror(0)) << "errno read after it was overwritten";
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeout / 2);
}

}  // namespace
}  // namespace e2e
