// The bounded whole-buffer write on real pipes.
#include "platform/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace quillon {
namespace {

using End = WriteOutcome::End;

class WriteAllTest : public ::testing::Test {
 protected:
  WriteAllTest() {
    // A closed reader must come back as an outcome, not end the test process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe_);
    // Non-blocking at both ends: a full pipe makes write return instead of hanging, and drain()
    // can stop at an empty pipe while the writer is still open.
    EXPECT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
  }
  ~WriteAllTest() override {
    closeReader();
    ::close(fds_[1]);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
  }
  // The -1 keeps the destructor from closing the descriptor a second time, when its number might
  // already belong to something else.
  void closeReader() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  std::string drain() {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    return got;
  }
  // More than any pipe buffer holds.
  static std::string big() { return std::string(4 * 1024 * 1024, 'x'); }

  int fds_[2] = {-1, -1};
  struct sigaction oldPipe_ {};
};

TEST_F(WriteAllTest, WhatFitsIsWrittenWhole) {
  // A time limit of 0 still allows a write that needs no waiting.
  const WriteOutcome w = writeAllWithin(fds_[1], "FEFE04E003FD", 0, WriteLimit::kInAll);
  EXPECT_TRUE(w.done());
  EXPECT_EQ(drain(), "FEFE04E003FD");
}

TEST_F(WriteAllTest, AFullPipeNobodyReadsTimesOutUnderEitherLimit) {
  for (WriteLimit limit : {WriteLimit::kInAll, WriteLimit::kBetweenProgress}) {
    EXPECT_EQ(writeAllWithin(fds_[1], big(), 0, limit).end, End::kTimedOut);
    // Empties the pipe so that the second limit also starts with room and has to fill it itself.
    drain();
  }
}

TEST_F(WriteAllTest, AReaderGoneFailsWithItsErrorAtOnce) {
  closeReader();
  const WriteOutcome w = writeAllWithin(fds_[1], "FD", 1000, WriteLimit::kInAll);
  EXPECT_EQ(w.end, End::kFailed);
  // EPIPE can be seen here only because the fixture ignores SIGPIPE.
  EXPECT_EQ(w.error, EPIPE);
}

}  // namespace
}  // namespace quillon
