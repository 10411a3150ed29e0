// The file layer on a real file system, in a scratch directory.
#include "platform/files/posix_files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "unit/platform/disk_full_at.hpp"
#include "unit/platform/failure_number.hpp"
#include "unit/platform/scratch_directory.hpp"

namespace quillon {
namespace {

using test::DiskFullAt;
using test::failureNumber;
using test::kStep;
using test::ScratchDirectory;

class PosixFilesTest : public ScratchDirectory {
 protected:
  std::string readAll(const std::string& name) {
    auto in = files.openRead(name, kStep);
    std::string out;
    for (int c; (c = in->get()) >= 0;) out += static_cast<char>(c);
    return out;
  }
  PosixFiles files;  // also makes SIGXFSZ harmless for the full-disk cases
};

TEST_F(PosixFilesTest, ReadsEveryByteValueAcrossChunkBoundaries) {
  std::string data;
  for (size_t i = 0; i < 3 * PosixFiles::kReadChunk + 17; ++i) {
    data += static_cast<char>((i * 31) % 256);
  }
  data += "\xFF\x1A\r\n";
  put("STATION.LOG", data);

  auto in = files.openRead("STATION.LOG", kStep);
  std::string got;
  for (;;) {
    const int ahead = in->peek();
    const int c = in->get();
    ASSERT_EQ(ahead, c);
    if (c < 0) break;
    ASSERT_LE(c, 255);
    got += static_cast<char>(c);
  }
  EXPECT_EQ(got, data);  // 0xFF is a byte, not the end
  EXPECT_EQ(in->get(), -1);
  EXPECT_EQ(in->peek(), -1);
}

// Looking ahead takes nothing, also where the bytes looked at lie in the next chunk read.
TEST_F(PosixFilesTest, LookingAheadAcrossAChunkBoundaryTakesNothing) {
  std::string data;
  for (size_t i = 0; i < PosixFiles::kReadChunk + 20; ++i) data += static_cast<char>('a' + i % 26);
  put("STATION.LOG", data);
  auto in = files.openRead("STATION.LOG", kStep);
  std::string got;
  for (size_t i = 0; i < PosixFiles::kReadChunk - 3; ++i) got += static_cast<char>(in->get());
  for (size_t n = 0; n < 10; ++n) EXPECT_EQ(in->peekAt(n), data[got.size() + n]) << n;
  EXPECT_EQ(in->peekAt(30), -1);  // past the end
  for (int c; (c = in->get()) >= 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, data);
}

TEST_F(PosixFilesTest, EmptyFileIsAtItsEndAtOnce) {
  put("STATION.LOG", "");
  auto in = files.openRead("STATION.LOG", kStep);
  EXPECT_EQ(in->peek(), -1);
  EXPECT_EQ(in->get(), -1);
}

TEST_F(PosixFilesTest, AppendCreatesTheFileThenAddsAtItsEnd) {
  for (const char* record : {"\"01-02-2025\",14.235\r\n", "\"01-03-2025\",7.05\r\n"}) {
    auto out = files.openAppend("STATION.LOG", kStep);
    out->write(record, kStep);
    out->close(kStep);
  }
  EXPECT_EQ(contents("STATION.LOG"), "\"01-02-2025\",14.235\r\n\"01-03-2025\",7.05\r\n");
}

// What the file ends with, queued records included, so that a writer can tell whether its last
// line was ended; a file that may be written but not read is still appended to.
TEST_F(PosixFilesTest, AppendTellsTheLastByteAndAppendsToAFileItMayOnlyWrite) {
  put("STATION.LOG", "");
  {
    auto out = files.openAppend("STATION.LOG", kStep);
    EXPECT_EQ(out->lastByte(), -1);
    out->write("A\r\n", kStep);
    EXPECT_EQ(out->lastByte(), '\n');
    out->queue("B\xFF", kStep);
    EXPECT_EQ(out->lastByte(), 0xFF);
    out->close(kStep);
  }
  ASSERT_EQ(chmod("STATION.LOG", 0200), 0);
  {
    auto out = files.openAppend("STATION.LOG", kStep);
    out->write("C\r\n", kStep);
    out->close(kStep);
  }
  ASSERT_EQ(chmod("STATION.LOG", 0644), 0);
  EXPECT_EQ(contents("STATION.LOG"),
            "A\r\nB\xFF"
            "C\r\n");
}

TEST_F(PosixFilesTest, AppendThatRunsOutOfSpaceKeepsEarlierRecordsWhole) {
  put("STATION.LOG", "REC1\r\nREC2\r\n");  // 12 bytes
  auto out = files.openAppend("STATION.LOG", kStep);
  {
    DiskFullAt limit(20);
    // The first 8 bytes would fit; the record must not be left half written.
    EXPECT_EQ(failureNumber([&] { out->write("A-RECORD-TOO-LONG-FOR-THE-DISK\r\n", kStep); }), 61);
    EXPECT_EQ(contents("STATION.LOG"), "REC1\r\nREC2\r\n");
    // A record that fits still goes on after the last whole one.
    out->write("REC3\r\n", kStep);
  }
  out->close(kStep);
  EXPECT_EQ(contents("STATION.LOG"), "REC1\r\nREC2\r\nREC3\r\n");
}

// Queued records wait for the next write, flush or close and then go out together; a disk that
// fills part-way through keeps every record that reached it whole and names the first that did
// not.
TEST_F(PosixFilesTest, QueuedRecordsGoOutTogetherAndAFailureKeepsTheWholeOnes) {
  struct Case {
    const char* what;
    rlim_t limit;  // file size the disk allows; 0 for no limit
    std::string kept;
    Location failedAt;  // kOpened: no failure
  };
  // Three steps, so that the failure shows which call it names.
  constexpr Location kOpened = kStep, kQueued = static_cast<Location>(2),
                     kWritten = static_cast<Location>(3);
  const std::string head = "HEAD\r\n";  // 6 bytes already in the file
  const Case cases[] = {
      {"all fit", 0, head + "<------ A\r\n<------ BB\r\n----------> CCC\r\n", kOpened},
      {"the disk fills inside the second", 20, head + "<------ A\r\n", kQueued},
      {"the disk fills inside the first", 10, head, kQueued},
      {"the disk fills at the end of the second", 29, head + "<------ A\r\n<------ BB\r\n",
       kWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("MONITOR.QLN", head);
    auto out = files.openAppend("MONITOR.QLN", kOpened);
    out->queue("<------ A\r\n", kQueued);
    out->queue("<------ BB\r\n", kQueued);
    EXPECT_EQ(contents("MONITOR.QLN"), head);  // held until the write
    std::optional<Failure> failure;
    {
      std::optional<DiskFullAt> disk;
      if (c.limit) disk.emplace(c.limit);
      try {
        out->write("----------> CCC\r\n", kWritten);
      } catch (const Failure& f) {
        failure = f;
      }
    }
    EXPECT_EQ(contents("MONITOR.QLN"), c.kept);
    if (c.failedAt == kOpened) {
      EXPECT_FALSE(failure);
    } else {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->number, 61);
      EXPECT_EQ(failure->location, c.failedAt);
    }
    // Nothing of a failed batch comes back later; the file goes on after the last whole record.
    out->queue("<------ D\r\n", kQueued);
    out->close(kStep);
    EXPECT_EQ(contents("MONITOR.QLN"), c.kept + "<------ D\r\n");
  }
}

TEST_F(PosixFilesTest, CreateReplacesTheOldFileOnlyWhenClosed) {
  put("CONFIG.QLN", "OLD\r\n");
  auto out = files.create("CONFIG.QLN", kStep);
  out->write("NEW 1\r\n", kStep);
  out->write("NEW 2\r\n", kStep);
  EXPECT_EQ(readAll("CONFIG.QLN"), "OLD\r\n");
  out->close(kStep);
  EXPECT_EQ(readAll("CONFIG.QLN"), "NEW 1\r\nNEW 2\r\n");
  EXPECT_EQ(names(), std::set<std::string>{"CONFIG.QLN"});
}

TEST_F(PosixFilesTest, CreateThatFailsKeepsTheOldFileAndLeavesNothingBehind) {
  const std::string old = "4,\"Version 3.1a\"\r\n5,\"<- Initial Radio Choice\"\r\n";
  put("CONFIG.QLN", old);
  auto out = files.create("CONFIG.QLN", kStep);
  {
    DiskFullAt limit(16);
    EXPECT_EQ(failureNumber([&] { out->write(std::string(64, 'x'), kStep); }), 61);
  }
  // The broken file cannot be completed later either.
  EXPECT_EQ(failureNumber([&] { out->close(kStep); }), 61);
  EXPECT_EQ(contents("CONFIG.QLN"), old);
  EXPECT_EQ(names(), std::set<std::string>{"CONFIG.QLN"});
}

TEST_F(PosixFilesTest, CreateAbandonedWithoutCloseKeepsTheOldFile) {
  put("CONFIG.QLN", "OLD\r\n");
  {
    auto out = files.create("CONFIG.QLN", kStep);
    out->write("HALF", kStep);
  }
  EXPECT_EQ(contents("CONFIG.QLN"), "OLD\r\n");
  EXPECT_EQ(names(), std::set<std::string>{"CONFIG.QLN"});
}

TEST_F(PosixFilesTest, CreatedFilesGetOrdinaryOrTheirOldPermissions) {
  auto fresh = files.create("NEW.QLN", kStep);
  fresh->close(kStep);
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat("NEW.QLN", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);

  put("CONFIG.QLN", "OLD");
  chmod("CONFIG.QLN", 0640);
  auto again = files.create("CONFIG.QLN", kStep);
  again->close(kStep);
  ASSERT_EQ(stat("CONFIG.QLN", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PosixFilesTest, RemoveDeletesAndAMissingFileIsNotFound) {
  put("STATION.LOG", "x");
  files.remove("STATION.LOG", kStep);
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(failureNumber([&] { files.remove("STATION.LOG", kStep); }), 53);
  EXPECT_EQ(failureNumber([&] { files.openRead("STATION.LOG", kStep); }), 53);
}

TEST_F(PosixFilesTest, OnlyPlainFileNamesAreAccepted) {
  for (const std::string name : {"", ".", "..", "sub/CONFIG.QLN", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureNumber([&] { files.openRead(name, kStep); }), 64);
    EXPECT_EQ(failureNumber([&] { files.openAppend(name, kStep); }), 64);
    EXPECT_EQ(failureNumber([&] { files.create(name, kStep); }), 64);
    EXPECT_EQ(failureNumber([&] { files.remove(name, kStep); }), 64);
  }
}

TEST_F(PosixFilesTest, NamesThatAreNotRegularFilesAreRefusedWithoutHanging) {
  ASSERT_EQ(mkdir("STATION.LOG", 0755), 0);
  ASSERT_EQ(mkfifo("MONITOR.QLN", 0644), 0);
  for (const std::string name : {"STATION.LOG", "MONITOR.QLN"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureNumber([&] { files.openRead(name, kStep); }), 75);
    EXPECT_EQ(failureNumber([&] { files.openAppend(name, kStep); }), 75);
    EXPECT_EQ(failureNumber([&] { files.create(name, kStep); }), 75);
  }
  EXPECT_EQ(names(), (std::set<std::string>{"MONITOR.QLN", "STATION.LOG"}));
}

TEST_F(PosixFilesTest, WriteProtectedDirectoryIsPermissionDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  put("CONFIG.QLN", "OLD");
  // A file that may be written is rewritten in place instead (below); this one may not.
  chmod("CONFIG.QLN", 0444);
  put("STATION.LOG", "REC\r\n");
  chmod("STATION.LOG", 0);
  ASSERT_EQ(chmod(".", 0555), 0);
  EXPECT_EQ(failureNumber([&] { files.create("CONFIG.QLN", kStep); }), 70);
  EXPECT_EQ(failureNumber([&] { files.openAppend("MONITOR.QLN", kStep); }), 70);
  EXPECT_EQ(failureNumber([&] { files.remove("CONFIG.QLN", kStep); }), 70);
  EXPECT_EQ(failureNumber([&] { files.openRead("STATION.LOG", kStep); }), 70);
  chmod(".", 0755);
  EXPECT_EQ(contents("CONFIG.QLN"), "OLD");
}

// Saves the file the way the configuration is saved; 0 or the failure's number.
int save(Files& files, const std::string& name, const std::string& content) {
  return failureNumber([&] {
    auto out = files.create(name, kStep);
    out->write(content, kStep);
    out->close(kStep);
  });
}

struct stat statOf(const std::string& path, bool follow = true) {
  struct stat st {};
  EXPECT_EQ(follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st), 0) << path;
  return st;
}

// CONFIG.QLN as a link to a shared book elsewhere: the save goes to the book, the link stays a
// link to it, and the book keeps its mode. Nothing is left beside either.
TEST_F(PosixFilesTest, SavingThroughASymbolicLinkWritesTheTargetAndKeepsTheLink) {
  ASSERT_EQ(mkdir("shared", 0755), 0);
  put("shared/book.qln", "OLD\r\n");
  ASSERT_EQ(chmod("shared/book.qln", 0640), 0);
  ASSERT_EQ(symlink("shared/book.qln", "CONFIG.QLN"), 0);

  ASSERT_EQ(save(files, "CONFIG.QLN", "NEW\r\n"), 0);
  EXPECT_TRUE(S_ISLNK(statOf("CONFIG.QLN", false).st_mode)) << "the link became a plain file";
  EXPECT_EQ(std::filesystem::read_symlink("CONFIG.QLN"), "shared/book.qln");
  EXPECT_EQ(contents("shared/book.qln"), "NEW\r\n");
  EXPECT_EQ(statOf("shared/book.qln").st_mode & 0777, 0640u);
  EXPECT_EQ(names(), (std::set<std::string>{"CONFIG.QLN", "shared"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("shared"),
                          std::filesystem::directory_iterator()),
            1);
}

// CONFIG.QLN as a link to a book not made yet: the save makes the file the link names, as it
// makes a missing CONFIG.QLN, and the link stays. A link into a directory that is not there
// stands for nothing that can be made.
TEST_F(PosixFilesTest, SavingThroughALinkToAMissingFileMakesTheFileItNames) {
  ASSERT_EQ(mkdir("shared", 0755), 0);
  const std::string here = std::filesystem::current_path().string();
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it points to
    const char* madeFile;                                    // nullptr: the save is refused
  } cases[] = {
      {"relative", {{"CONFIG.QLN", "shared/book.qln"}}, "shared/book.qln"},
      {"absolute", {{"CONFIG.QLN", here + "/shared/abs.qln"}}, "shared/abs.qln"},
      {"two links",
       {{"CONFIG.QLN", "shared/next"}, {"shared/next", "chained.qln"}},
       "shared/chained.qln"},
      {"into a missing directory", {{"CONFIG.QLN", "nowhere/book.qln"}}, nullptr},
      {"round", {{"CONFIG.QLN", "shared/loop"}, {"shared/loop", "../CONFIG.QLN"}}, nullptr},
  };
  for (const auto& c : cases) {
    for (const auto& [name, target] : c.links) ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    const int number = save(files, "CONFIG.QLN", "NEW\r\n");
    if (c.madeFile) {
      EXPECT_EQ(number, 0) << c.what;
      EXPECT_EQ(contents(c.madeFile), "NEW\r\n") << c.what;
      EXPECT_TRUE(S_ISLNK(statOf("CONFIG.QLN", false).st_mode)) << c.what;
      std::filesystem::remove(c.madeFile);
    } else {
      EXPECT_EQ(number, 75) << c.what;
      EXPECT_FALSE(std::filesystem::exists("nowhere")) << c.what;
    }
    for (const auto& link : c.links) std::filesystem::remove(link.first);
    EXPECT_EQ(names(), (std::set<std::string>{"shared"})) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty("shared")) << c.what;
  }
}

// CONFIG.QLN as a second name of one file: a new file would leave the other name with the old
// content, so the file is rewritten where it stands; when that fails, both names keep the old
// content.
TEST_F(PosixFilesTest, SavingAHardLinkedFileKeepsOneFileUnderBothNames) {
  const std::string old = "4,\"Version 3.1a\"\r\n5,\"<- Initial Radio Choice\"\r\n";
  put("book.qln", old);
  ASSERT_EQ(link("book.qln", "CONFIG.QLN"), 0);
  {
    DiskFullAt limit(old.size() + 8);
    EXPECT_EQ(save(files, "CONFIG.QLN", old + std::string(64, 'x')), 61);
  }
  EXPECT_EQ(contents("book.qln"), old) << "the old content was not written back";
  EXPECT_EQ(statOf("CONFIG.QLN").st_nlink, 2u);

  ASSERT_EQ(save(files, "CONFIG.QLN", "NEW\r\n"), 0);
  EXPECT_EQ(contents("book.qln"), "NEW\r\n");
  EXPECT_EQ(statOf("CONFIG.QLN").st_ino, statOf("book.qln").st_ino);
  EXPECT_EQ(statOf("CONFIG.QLN").st_nlink, 2u);
  EXPECT_EQ(names(), (std::set<std::string>{"CONFIG.QLN", "book.qln"}));
}

// Runs body as an ordinary user (nobody when the tests run as root, where permissions would not
// count) in a child process; its result is the child's exit status.
int asOrdinaryUser(const std::string& dir, const std::function<int()>& body) {
  constexpr uid_t kNobody = 65534;
  if (geteuid() != 0) return body();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) return -1;
  }
  if (chown(dir.c_str(), kNobody, kNobody) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A directory that may not be written, holding a CONFIG.QLN that may: no temporary file can be
// made beside it, so it is rewritten in place, and on a failure the old content comes back.
TEST_F(PosixFilesTest, SavingInADirectoryThatMayNotBeWrittenRewritesTheFileInPlace) {
  const std::string old = "4,\"Version 3.1a\"\r\n";
  put("CONFIG.QLN", old);
  ASSERT_EQ(chmod("CONFIG.QLN", 0640), 0);
  const int full = asOrdinaryUser(dir_.string(), [&] {
    if (chmod(".", 0555) != 0) return 125;
    DiskFullAt limit(old.size() + 4);
    return save(files, "CONFIG.QLN", old + std::string(64, 'x'));
  });
  EXPECT_EQ(full, 61);
  EXPECT_EQ(contents("CONFIG.QLN"), old);

  EXPECT_EQ(asOrdinaryUser(dir_.string(), [&] { return save(files, "CONFIG.QLN", "NEW\r\n"); }), 0);
  EXPECT_EQ(contents("CONFIG.QLN"), "NEW\r\n");
  EXPECT_EQ(statOf("CONFIG.QLN").st_mode & 0777, 0640u);
  chmod(".", 0755);
  EXPECT_EQ(names(), std::set<std::string>{"CONFIG.QLN"});
}

// Elsewhere than the current directory, for settings kept when it cannot take them.
TEST_F(PosixFilesTest, CreateInAnotherDirectoryByItsPath) {
  ASSERT_EQ(mkdir("home", 0755), 0);
  const std::string home = dir_.string() + "/home";
  auto out = files.createIn(home, "CONFIG.QLN.unsaved-1", kStep);
  out->write("KEPT", kStep);
  out->close(kStep);
  EXPECT_EQ(contents("home/CONFIG.QLN.unsaved-1"), "KEPT");
  EXPECT_EQ(failureNumber([&] { files.createIn(home, "a/b", kStep); }), 64);
  EXPECT_EQ(failureNumber([&] { files.createIn(dir_.string() + "/none", "x", kStep); }), 75);
}

}  // namespace
}  // namespace quillon
