#include "platform/serial/uucp_lock.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillon {

namespace {

// A lock file is a few bytes; anything longer is not one of ours or theirs.
constexpr size_t kMaxLockText = 64;
// Each round removes one stale file; a directory that keeps producing them is not worth more.
constexpr int kAttempts = 4;

std::optional<std::string> readSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[kMaxLockText + 1];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kMaxLockText) break;
  }
  ::close(fd);
  return text;
}

bool alive(pid_t pid) {
  // EPERM: it exists, under another user.
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string lockDirectory() {
  const char* dir = std::getenv("QUILLON_LOCK_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/var/lock";
}

std::string lockFileName(const std::string& devicePath) {
  std::string name;
  if (devicePath.rfind("/dev/", 0) == 0) {
    name = devicePath.substr(5);
    for (char& c : name) {
      if (c == '/') c = '_';
    }
  } else {
    const size_t slash = devicePath.rfind('/');
    name = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
  }
  return "LCK.." + name;
}

std::string lockFileText(pid_t pid) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10ld\n", static_cast<long>(pid));
  return buf;
}

std::optional<pid_t> lockFilePid(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t i = 0;
  while (i < text.size() && blank(text[i])) ++i;
  const size_t digits = i;
  long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > 0x7fffffffL) return std::nullopt;
    ++i;
  }
  while (i < text.size() && blank(text[i])) ++i;
  if (i > digits && i == text.size()) {
    if (value <= 0) return std::nullopt;
    return static_cast<pid_t>(value);
  }
  // The binary form of old UUCP programs: the process id as a 4-byte integer of this machine.
  if (text.size() == sizeof(int32_t)) {
    int32_t binary = 0;
    std::memcpy(&binary, text.data(), sizeof binary);
    if (binary > 0) return static_cast<pid_t>(binary);
  }
  return std::nullopt;
}

std::string processName(pid_t pid) {
  std::optional<std::string> comm = readSmallFile("/proc/" + std::to_string(pid) + "/comm");
  if (!comm) return {};
  while (!comm->empty() && (comm->back() == '\n' || comm->back() == '\0')) comm->pop_back();
  return *comm;
}

UucpLock::Outcome UucpLock::acquire(const std::string& dir, const std::string& devicePath,
                                    pid_t self) {
  release();
  holderPid_ = 0;
  holderName_.clear();
  holderFile_.clear();
  const std::string path = dir + "/" + lockFileName(devicePath);
  const std::string text = lockFileText(self);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const bool written = writeAll(fd, text);
      if (::close(fd) != 0 || !written) {
        // A lock file without our pid in it would read as stale to everyone: better none.
        ::unlink(path.c_str());
        return Outcome::kSkipped;
      }
      path_ = path;
      self_ = self;
      return Outcome::kTaken;
    }
    if (errno == EINTR) continue;
    // Missing directory, read-only, not ours to write: the convention is not kept here.
    if (errno != EEXIST) return Outcome::kSkipped;

    std::optional<std::string> contents = readSmallFile(path);
    if (!contents) {
      if (errno == ENOENT) continue;  // its owner just let it go
      // A file we cannot read, or a symbolic link put in its place: neither ours to remove.
      return Outcome::kSkipped;
    }
    const std::optional<pid_t> pid = lockFilePid(*contents);
    // Our own id: another port of this process has the device (its descriptor lock then
    // refuses us), or a crashed run that had our id left it. Either way it is not ours to
    // remove when we are done.
    if (pid && *pid == self) return Outcome::kSkipped;
    if (!pid || alive(*pid)) {
      // A file we read no process id from may be a live program's in a form we do not know,
      // or one being written right now: never ours to remove.
      holderPid_ = pid.value_or(0);
      if (pid) holderName_ = processName(*pid);
      holderFile_ = path;
      return Outcome::kHeld;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Outcome::kSkipped;
  }
  return Outcome::kSkipped;
}

void UucpLock::release() {
  if (path_.empty()) return;
  // Only while it still names us: a file someone put in its place is theirs.
  std::optional<std::string> contents = readSmallFile(path_);
  if (contents && lockFilePid(*contents) == self_) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace quillon
