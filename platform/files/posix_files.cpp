#include "platform/files/posix_files.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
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
// full disk), else 0. done counts the bytes the file took.
int writeAll(int fd, std::string_view bytes, size_t& done) {
  done = 0;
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

int writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  return writeAll(fd, bytes, done);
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
  int peekAt(size_t n) override {
    if (n >= buf_.size()) return -1;
    if (pos_ + n < len_) return buf_[pos_ + n];
    // What is left moves to the front, and the chunk is filled up behind it.
    std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    while (!atEnd_ && len_ <= n) {
      const ssize_t got = ::read(fd_, buf_.data() + len_, buf_.size() - len_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw deviceReport(name_, loc_);
      len_ += static_cast<size_t>(got);
      atEnd_ = got == 0;
    }
    return n < len_ ? buf_[n] : -1;
  }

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

// Records go out together: those queued since the last write, flush or close, in one write().
// A write that fails part-way leaves the records that reached the file whole and cuts off the
// rest, so the file ends with the last whole record. The file's length is asked for only then:
// the partial record is the file's tail, since the file is opened for appending.
class AppendFile : public OutputFile {
 public:
  AppendFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~AppendFile() override {
    // Left without close (a failure on its way out): what was queued is still kept if it can be.
    try {
      flush();
    } catch (const Failure&) {
    }
    closeQuietly(fd_);
  }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  void write(std::string_view bytes, Location loc) override {
    queue(bytes, loc);
    flush();
  }

  void queue(std::string_view record, Location loc) override {
    if (fd_ < 0) throw Failure{err::kPathAccess, loc};
    pending_.append(record);
    ends_.push_back(Queued{pending_.size(), loc});
  }

  void flush() override {
    if (ends_.empty()) return;
    size_t written = 0;
    const int e = writeAll(fd_, pending_, written);
    size_t whole = 0;
    Location failedAt = ends_.back().loc;
    for (const Queued& q : ends_) {
      if (q.end > written) {
        failedAt = q.loc;
        break;
      }
      whole = q.end;
    }
    pending_.clear();
    ends_.clear();
    if (e == 0) return;
    if (written > whole) cutTail(static_cast<off_t>(written - whole));
    throw writeFailure(e, name_, failedAt);
  }

  void close(Location loc) override {
    if (fd_ < 0) return;
    std::optional<Failure> unwritten;
    try {
      flush();
    } catch (const Failure& f) {
      unwritten = f;
    }
    const int r = ::close(fd_);
    const int e = errno;
    fd_ = -1;
    if (unwritten) throw *unwritten;
    if (r != 0 && e != EINTR) throw writeFailure(e, name_, loc);
  }

  int lastByte() override {
    if (!pending_.empty()) return static_cast<unsigned char>(pending_.back());
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size <= 0) return -1;
    unsigned char c = 0;
    ssize_t n;
    while ((n = pread(fd_, &c, 1, st.st_size - 1)) < 0 && errno == EINTR) {
    }
    return n == 1 ? c : -1;
  }

  bool dropLastByte() override {
    if (!pending_.empty()) return false;
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size <= 0) return false;
    int r;
    while ((r = ftruncate(fd_, st.st_size - 1)) != 0 && errno == EINTR) {
    }
    return r == 0;
  }

 private:
  struct Queued {
    size_t end;  // where the record ends in pending_
    Location loc;
  };

  void cutTail(off_t bytes) {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || st.st_size < bytes) return;
    while (ftruncate(fd_, st.st_size - bytes) != 0 && errno == EINTR) {
    }
  }

  int fd_;
  std::string name_;
  std::string pending_;
  std::vector<Queued> ends_;
};

// A file written anew: everything goes to a temporary file beside the old one, which is only
// replaced once the new one is complete and on the disk. The target is the file itself, past any
// symbolic link, so that the link stays a link; name is what reports call it.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(int fd, std::string tempPath, std::string targetPath, std::string directory,
                std::string name)
      : fd_(fd),
        tempPath_(std::move(tempPath)),
        targetPath_(std::move(targetPath)),
        directory_(std::move(directory)),
        name_(std::move(name)) {}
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
    if (rename(tempPath_.c_str(), targetPath_.c_str()) != 0) fail(errno, loc);
    done_ = true;
    syncDirectory(loc);
  }

 private:
  void discard() {
    closeQuietly(fd_);
    fd_ = -1;
    unlink(tempPath_.c_str());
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
    const int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const int r = fsync(dir);
    const int e = errno;
    ::close(dir);
    if (r != 0 && e == EIO) throw deviceReport(name_, loc);
  }

  int fd_;
  std::string tempPath_;
  std::string targetPath_;
  std::string directory_;
  std::string name_;
  bool done_ = false;
  int failedNumber_ = 0;
};

// Writes all of bytes at the start of the file and cuts it to their length; 0 or the errno.
int rewriteWhole(int fd, std::string_view bytes) {
  if (lseek(fd, 0, SEEK_SET) != 0) return errno;
  if (const int e = writeAll(fd, bytes); e != 0) return e;
  while (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The same file rewritten where it stands, for when no new file can take its place: a hard
// link (a new file would leave the other names with the old content) or a directory that may
// not be written. Nothing is touched before close(), when the whole new content is known; if
// writing it fails, the old content, read at the start, is written back before the failure is
// reported.
class RewrittenFile : public OutputFile {
 public:
  RewrittenFile(int fd, std::string old, std::string name)
      : fd_(fd), old_(std::move(old)), name_(std::move(name)) {}
  ~RewrittenFile() override { closeQuietly(fd_); }
  RewrittenFile(const RewrittenFile&) = delete;
  RewrittenFile& operator=(const RewrittenFile&) = delete;

  void write(std::string_view bytes, Location loc) override {
    if (fd_ < 0) throw Failure{failedNumber_ ? failedNumber_ : err::kPathAccess, loc};
    pending_ += bytes;
  }

  void close(Location loc) override {
    if (fd_ < 0) {
      if (failedNumber_) throw Failure{failedNumber_, loc};
      return;
    }
    int e = rewriteWhole(fd_, pending_);
    if (e == 0 && fsync(fd_) != 0 && errno != EINVAL) e = errno;
    if (e != 0) {
      // The old content fitted before; nothing more can be done if it no longer does.
      rewriteWhole(fd_, old_);
      fsync(fd_);
    }
    const int r = ::close(fd_);
    const int closeErrno = errno;
    fd_ = -1;
    if (e == 0 && r != 0 && closeErrno != EINTR) e = closeErrno;
    if (e != 0) {
      const Failure f = writeFailure(e, name_, loc);
      failedNumber_ = f.number;
      throw f;
    }
  }

 private:
  int fd_;
  std::string old_;
  std::string name_;
  std::string pending_;
  int failedNumber_ = 0;
};

mode_t newFileMode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a link to nothing stands for: the name at the end of its links, in a directory that
// exists. A link into a missing directory, or a chain that goes round, stands for nothing.
std::string danglingTarget(const std::string& path, Location loc) {
  constexpr int kMaxLinks = 40;  // as the kernel counts them
  std::string at = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) throw Failure{err::kPathAccess, loc};
      break;
    }
    if (!S_ISLNK(st.st_mode) || hops == kMaxLinks) throw Failure{err::kPathAccess, loc};
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) throw Failure{err::kPathAccess, loc};
    const std::string next(target.data(), static_cast<size_t>(n));
    at = next[0] == '/' ? next : directoryOf(at) + "/" + next;
  }
  const size_t slash = at.rfind('/');
  const std::string base = slash == std::string::npos ? at : at.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") throw Failure{err::kPathAccess, loc};
  char* dir = realpath(directoryOf(at).c_str(), nullptr);
  if (dir == nullptr) throw Failure{err::kPathAccess, loc};
  std::string resolved(dir);
  free(dir);
  return resolved == "/" ? "/" + base : resolved + "/" + base;
}

// The file a name stands for: itself, or the end of its symbolic links (a file a link names
// that is not there yet is made where the link points, as a missing file is made here).
std::string resolvedPath(const std::string& path, Location loc) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    if (errno == ENOENT) return danglingTarget(path, loc);
    throw Failure{err::kPathAccess, loc};
  }
  std::string resolved(real);
  free(real);
  return resolved;
}

// Opens the file to be rewritten in place, with what it holds now; nullptr when it cannot be.
std::unique_ptr<OutputFile> openForRewrite(const std::string& path, const std::string& name) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  if (!isRegular(fd)) {
    ::close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string old;
  char buf[PosixFiles::kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      old.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return nullptr;
    }
  }
  return std::make_unique<RewrittenFile>(fd, std::move(old), name);
}

// Writes name anew in directory ("." for the current one).
std::unique_ptr<OutputFile> createFile(const std::string& directory, const std::string& name,
                                       Location loc) {
  const std::string given = directory == "." ? name : directory + "/" + name;
  const std::string target = resolvedPath(given, loc);
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) throw Failure{err::kPathAccess, loc};
  if (exists && st.st_nlink > 1) {
    if (auto file = openForRewrite(target, name)) return file;
    throw Failure{err::kPermissionDenied, loc};
  }
  const std::string targetDirectory = directoryOf(target);
  std::string pattern = target + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    // A directory that may not be written can still hold a file that may.
    if (exists && (e == EACCES || e == EPERM)) {
      if (auto file = openForRewrite(target, name)) return file;
    }
    throw writeFailure(e, name, loc);
  }
  std::string tempPath(temp.data());
  // mkostemp makes the file private; the finished file gets the old one's permissions, or the
  // usual ones of a new file.
  fchmod(fd, newFileMode(target));
  return std::make_unique<ReplacingFile>(fd, std::move(tempPath), target, targetDirectory, name);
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
  // Opened for reading too, so that the end of what is there can be looked at; a file we may
  // only write is still appended to.
  constexpr int kAppend = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(name.c_str(), O_RDWR | kAppend, 0644);
  if (fd < 0 && errno == EACCES) fd = ::open(name.c_str(), O_WRONLY | kAppend, 0644);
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
  return createFile(".", name, loc);
}

std::unique_ptr<OutputFile> PosixFiles::createIn(const std::string& directory,
                                                 const std::string& name, Location loc) {
  checkName(name, loc);
  if (directory.empty()) throw Failure{err::kBadFileName, loc};
  return createFile(directory, name, loc);
}

void PosixFiles::remove(const std::string& name, Location loc) {
  checkName(name, loc);
  if (unlink(name.c_str()) == 0) return;
  const int e = errno;
  if (e == ENOENT) throw Failure{err::kFileNotFound, loc};
  if (e == EACCES || e == EPERM || e == EROFS) throw Failure{err::kPermissionDenied, loc};
  throw Failure{err::kPathAccess, loc};
}

std::vector<std::string> PosixFiles::newerThan(const std::string& prefix,
                                               const std::string& reference) {
  auto changedAt = [](const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  };
  struct stat st {};
  const bool haveReference = stat(reference.c_str(), &st) == 0;
  const int64_t since = haveReference ? changedAt(st) : INT64_MIN;
  std::vector<std::pair<int64_t, std::string>> found;
  DIR* dir = opendir(".");
  if (dir == nullptr) return {};
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (changedAt(st) > since) found.emplace_back(changedAt(st), name);
  }
  closedir(dir);
  std::sort(found.begin(), found.end(), std::greater<>());
  std::vector<std::string> names;
  for (auto& [at, name] : found) names.push_back(std::move(name));
  return names;
}

bool PosixFiles::exists(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0;
}

bool PosixFiles::isReadOnly(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) != 0 || (st.st_mode & S_IWUSR) == 0;
}

void PosixFiles::makeReadOnly(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Nothing to report when it cannot be: the file is then told of again at the next start.
  chmod(name.c_str(), st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
}

}  // namespace quillon
