#include "platform/posix_files.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quillon {

namespace {

// The critical-error code of a disk that failed as a whole ("general failure").
constexpr int kGeneralFailureCode = 12;
constexpr size_t kDeviceNameWidth = 13;

Failure deviceReport(const std::string& name, Location loc) {
  return Failure{err::kDeviceIo, loc, kGeneralFailureCode, name.substr(0, kDeviceNameWidth)};
}

// Creating, writing, syncing or renaming failed with errno e.
Failure writeFailure(int e, const std::string& name, Location loc) {
  switch (e) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return Failure{err::kDiskFull, loc};
    case EROFS:
    case EACCES:
    case EPERM:
      return Failure{err::kPermissionDenied, loc};
    case EIO:
      return deviceReport(name, loc);
    case ENAMETOOLONG:
      return Failure{err::kBadFileName, loc};
    default:
      return Failure{err::kPathAccess, loc};
  }
}

// Only names of files in the current directory: a path or an empty name is refused.
void checkName(const std::string& name, Location loc) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    throw Failure{err::kBadFileName, loc};
  }
}

bool isRegular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// Writes all of bytes; on failure returns the errno (a write that takes nothing counts as a
// full disk), else 0.
int writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 ? errno : ENOSPC;
    }
  }
  return 0;
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::string name, Location loc)
      : fd_(fd), name_(std::move(name)), loc_(loc) {}
  ~PosixInputFile() override { closeQuietly(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  int get() override { return fill() ? buf_[pos_++] : -1; }
  int peek() override { return fill() ? buf_[pos_] : -1; }

 private:
  bool fill() {
    if (pos_ < len_) return true;
    if (atEnd_) return false;
    for (;;) {
      const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
      if (n < 0 && errno == EINTR) continue;
      // The read has no location of its own; the open that started it names the step.
      if (n < 0) throw deviceReport(name_, loc_);
      pos_ = 0;
      len_ = static_cast<size_t>(n);
      atEnd_ = n == 0;
      return n > 0;
    }
  }

  int fd_;
  std::string name_;
  Location loc_;
  std::array<uint8_t, PosixFiles::kReadChunk> buf_{};
  size_t pos_ = 0, len_ = 0;
  bool atEnd_ = false;
};

class AppendFile : public OutputFile {
 public:
  AppendFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~AppendFile() override { closeQuietly(fd_); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  void write(std::string_view bytes, Location loc) override {
    if (fd_ < 0) throw Failure{err::kPathAccess, loc};
    struct stat st {};
    const bool sized = fstat(fd_, &st) == 0;
    if (const int e = writeAll(fd_, bytes); e != 0) {
      // Cut a partial record off again, so the file ends with the last whole one.
      if (sized) {
        while (ftruncate(fd_, st.st_size) != 0 && errno == EINTR) {
        }
      }
      throw writeFailure(e, name_, loc);
    }
  }

  void close(Location loc) override {
    if (fd_ < 0) return;
    const int r = ::close(fd_);
    const int e = errno;
    fd_ = -1;
    if (r != 0 && e != EINTR) throw writeFailure(e, name_, loc);
  }

 private:
  int fd_;
  std::string name_;
};

// A file written anew: everything goes to a temporary file beside the old one, which is only
// replaced once the new one is complete and on the disk.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(int fd, std::string tempName, std::string name)
      : fd_(fd), tempName_(std::move(tempName)), name_(std::move(name)) {}
  ~ReplacingFile() override {
    if (!done_) discard();
  }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void write(std::string_view bytes, Location loc) override {
    if (done_) throw Failure{failedNumber_ ? failedNumber_ : err::kPathAccess, loc};
    if (const int e = writeAll(fd_, bytes); e != 0) fail(e, loc);
  }

  void close(Location loc) override {
    if (done_) {
      if (failedNumber_) throw Failure{failedNumber_, loc};
      return;
    }
    if (fsync(fd_) != 0 && errno != EINVAL) fail(errno, loc);
    const int r = ::close(fd_);
    const int closeErrno = errno;
    fd_ = -1;
    if (r != 0 && closeErrno != EINTR) fail(closeErrno, loc);
    if (rename(tempName_.c_str(), name_.c_str()) != 0) fail(errno, loc);
    done_ = true;
    syncDirectory(loc);
  }

 private:
  void discard() {
    closeQuietly(fd_);
    fd_ = -1;
    unlink(tempName_.c_str());
    done_ = true;
  }

  [[noreturn]] void fail(int e, Location loc) {
    const Failure f = writeFailure(e, name_, loc);
    discard();
    failedNumber_ = f.number;
    throw f;
  }

  // Makes the rename itself durable. The new file is in place by now, so only a failing disk
  // is worth a report.
  void syncDirectory(Location loc) {
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const int r = fsync(dir);
    const int e = errno;
    ::close(dir);
    if (r != 0 && e == EIO) throw deviceReport(name_, loc);
  }

  int fd_;
  std::string tempName_;
  std::string name_;
  bool done_ = false;
  int failedNumber_ = 0;
};

mode_t newFileMode(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

}  // namespace

PosixFiles::PosixFiles() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, nullptr);
}

std::unique_ptr<InputFile> PosixFiles::openRead(const std::string& name, Location loc) {
  checkName(name, loc);
  // Non-blocking so that a FIFO under the name cannot hang the open; it is refused below.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT) throw Failure{err::kFileNotFound, loc};
    if (e == EACCES || e == EPERM) throw Failure{err::kPermissionDenied, loc};
    if (e == ENAMETOOLONG) throw Failure{err::kBadFileName, loc};
    throw Failure{err::kPathAccess, loc};
  }
  if (!isRegular(fd)) {
    ::close(fd);
    throw Failure{err::kPathAccess, loc};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixInputFile>(fd, name, loc);
}

std::unique_ptr<OutputFile> PosixFiles::openAppend(const std::string& name, Location loc) {
  checkName(name, loc);
  const int fd =
      ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) throw writeFailure(errno, name, loc);
  if (!isRegular(fd)) {
    ::close(fd);
    throw Failure{err::kPathAccess, loc};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<AppendFile>(fd, name);
}

std::unique_ptr<OutputFile> PosixFiles::create(const std::string& name, Location loc) {
  checkName(name, loc);
  struct stat st {};
  if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw Failure{err::kPathAccess, loc};
  std::string pattern = name + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw writeFailure(errno, name, loc);
  std::string tempName(temp.data());
  // mkostemp makes the file private; the finished file gets the old one's permissions, or the
  // usual ones of a new file.
  fchmod(fd, newFileMode(name));
  return std::make_unique<ReplacingFile>(fd, std::move(tempName), name);
}

void PosixFiles::remove(const std::string& name, Location loc) {
  checkName(name, loc);
  if (unlink(name.c_str()) == 0) return;
  const int e = errno;
  if (e == ENOENT) throw Failure{err::kFileNotFound, loc};
  if (e == EACCES || e == EPERM || e == EROFS) throw Failure{err::kPermissionDenied, loc};
  throw Failure{err::kPathAccess, loc};
}

}  // namespace quillon
