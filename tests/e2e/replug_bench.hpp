#pragma once
// A serial device of the test's own, reached through a link that the test moves to a new
// device before it hangs up the old one, so that every absorbed error finds a port to reopen.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "e2e/harness.hpp"

namespace e2e {

class ReplugBench {
 public:
  explicit ReplugBench(const Harness& h) : link_(h.dir() + "/com1") { plug(); }
  ~ReplugBench() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& link() const { return link_; }
  // A new device behind the link, then the old one gone.
  void replug() {
    const int old = master_;
    plug();
    ::close(old);
  }
  // What the program has written to the device behind the link, as forward text ("FEFE04E0..."),
  // read until it ends with `last` or the time is up.
  std::string writtenUntil(std::string_view last, Ms timeout = kTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string written;
    while (!written.ends_with(last)) {
      const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      unsigned char buf[256];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", buf[i]);
        written += hex;
      }
    }
    return written;
  }

 private:
  void plug() {
    int slave = -1;
    ASSERT_EQ(::openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
    // Only the test may hold the device's other end, or closing it would hang up nothing.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    const std::string path = ::ttyname(slave);
    ::close(slave);
    const std::string next = link_ + ".next";
    std::filesystem::remove(next);
    std::filesystem::create_symlink(path, next);
    std::filesystem::rename(next, link_);
  }

  std::string link_;
  int master_ = -1;
};

}  // namespace e2e
