// The harness itself: a program that cannot be started is reported at once with its reason,
// not found later as a screen that stays empty until a wait runs out.

#include "e2e/harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace e2e {
namespace {

TEST(Harness, AProgramThatCannotStartIsReportedAtOnceWithTheStepAndItsErrno) {
  Harness h;
  QuillonOptions options;
  // Hiding a path that does not exist fails in the child before the program runs, for root
  // (no such file) and for anyone else (no mount namespace).
  options.hiddenPaths = {h.dir() + "/no-such-path"};
  const auto start = std::chrono::steady_clock::now();
  try {
    h.startQuillon(options);
    FAIL() << "started although the child could not run the program";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("cannot start "), std::string::npos) << what;
    EXPECT_NE(what.find("hiding paths: "), std::string::npos) << what;
    EXPECT_TRUE(what.find("No such file or directory") != std::string::npos ||
                what.find("Operation not permitted") != std::string::npos)
        << what;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeout / 2);
}

}  // namespace
}  // namespace e2e
