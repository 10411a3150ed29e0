#pragma once
// A full disk as far as this process can tell, for tests of what a failed write leaves.

#include <sys/resource.h>

namespace quillon::test {

// Regular files cannot grow beyond `bytes` while it lives. PosixFiles makes SIGXFSZ harmless, so
// make one before writing past the limit.
class DiskFullAt {
 public:
  explicit DiskFullAt(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~DiskFullAt() { setrlimit(RLIMIT_FSIZE, &old_); }
  DiskFullAt(const DiskFullAt&) = delete;
  DiskFullAt& operator=(const DiskFullAt&) = delete;

 private:
  rlimit old_{};
};

}  // namespace quillon::test
