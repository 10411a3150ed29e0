// The LCK..<device> lock file on a scratch lock directory, with real processes as holders.
#include "platform/serial/uucp_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "unit/platform/live_process.hpp"
#include "unit/platform/scratch_directory.hpp"

namespace quillon {
namespace {

using test::deadPid;
using test::LiveProcess;

// Below /dev the whole remaining path counts: keeping the pts part tells /dev/pts/3 apart from a
// device called /dev/3.
TEST(LockFileName, IsTheDevicePathBelowDevWithSlashesMadeUnderscores) {
  const struct {
    const char* device;
    const char* name;
  } cases[] = {
      {"/dev/ttyUSB0", "LCK..ttyUSB0"},
      {"/dev/ttyS1", "LCK..ttyS1"},
      {"/dev/pts/3", "LCK..pts_3"},
      {"/tmp/bench/ttyACM0", "LCK..ttyACM0"},  // not below /dev: the base name
  };
  for (const auto& c : cases) EXPECT_EQ(lockFileName(c.device), c.name) << c.device;
}

// The pid is right-aligned with blanks: 1234 gets six before it, 4194304 gets three, and the
// newline is the eleventh byte.
TEST(LockFileText, IsTenColumnsAndANewline) {
  EXPECT_EQ(lockFileText(1234), "      1234\n");
  EXPECT_EQ(lockFileText(4194304), "   4194304\n");
}

// Blanks, tabs and line ends around the number are tolerated, but a blank between digits, a
// letter, a minus sign or a zero means no pid. 99999999999 has only digits yet exceeds what a
// 32-bit pid can hold.
TEST(LockFilePid, ReadsTheAsciiAndTheBinaryFormAndNothingElse) {
  const struct {
    const char* text;
    std::optional<pid_t> pid;
  } cases[] = {
      {"      1234\n", 1234},
      {"1234\n", 1234},
      {"1234", 1234},  // some programs leave out the newline
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"minicom\n", std::nullopt},
      {"  1234 \n", 1234},  // a trailing blank
      {"1234\n\n", 1234},
      {"\t1234\r\n", 1234},
      {"  12 34\n", std::nullopt},
      {"         0\n", std::nullopt},
      {"     -1234\n", std::nullopt},
      {"99999999999\n", std::nullopt},
      {"1234x\n", std::nullopt},
  };
  // The text "1234" without a newline is four bytes long, just like the binary form. Its case pins
  // that digits are read as text; taken as a little-endian int they would give 875770417.
  for (const auto& c : cases) {
    EXPECT_EQ(lockFilePid(std::string(c.text, std::char_traits<char>::length(c.text))), c.pid)
        << '"' << c.text << '"';
  }
  // The binary form of old programs: four bytes of this machine's int.
  const int32_t pid = 1234;
  // The length is given because 1234 as an int contains zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(lockFilePid(std::string(reinterpret_cast<const char*>(&pid), sizeof pid)), 1234);
  const int32_t negative = -5;
  // A negative number would address a process group in kill(), so the binary form must refuse it
  // just as the text form does.
  EXPECT_EQ(lockFilePid(std::string(reinterpret_cast<const char*>(&negative), sizeof negative)),
            std::nullopt);
}

class UucpLockTest : public test::ScratchDirectory {
 protected:
  std::string dir() const { return dir_.string(); }
  // Written out by hand, so comparing it with lock.path() also checks the name acquire() picks for
  // kDevice.
  std::string lockPath() const { return dir() + "/LCK..ttyUSB0"; }
  static constexpr const char* kDevice = "/dev/ttyUSB0";
};

TEST_F(UucpLockTest, TakesAFreeLockWithOurPidAndRemovesItOnRelease) {
  UucpLock lock;
  ASSERT_EQ(lock.acquire(dir(), kDevice, ::getpid()), UucpLock::Outcome::kTaken);
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lock.path(), lockPath());
  EXPECT_EQ(contents(lockPath()), lockFileText(::getpid()));
  lock.release();
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(names().empty());
  lock.release();  // twice is harmless
}

TEST_F(UucpLockTest, TheDestructorLetsGo) {
  {
    // The block ends the lock's life before the directory is looked at.
    UucpLock lock;
    ASSERT_EQ(lock.acquire(dir(), kDevice, ::getpid()), UucpLock::Outcome::kTaken);
  }
  EXPECT_TRUE(names().empty());
}

TEST_F(UucpLockTest, ALiveHolderRefusesAndIsNamedWithItsFileUntouched) {
  LiveProcess holder;
  ASSERT_GT(holder.pid(), 0);
  put(lockPath(), lockFileText(holder.pid()));
  UucpLock lock;
  EXPECT_EQ(lock.acquire(dir(), kDevice, ::getpid()), UucpLock::Outcome::kHeld);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.holderPid(), holder.pid());
  EXPECT_EQ(lock.holderName(), "cat");
  // This object never took the lock, so release() has to leave the holder's file in place.
  lock.release();
  EXPECT_EQ(contents(lockPath()), lockFileText(holder.pid()));
}

TEST_F(UucpLockTest, StaleLocksAreReplacedByOurs) {
  const pid_t dead = deadPid();
  const int32_t binary = dead;
  const std::string stale[] = {
      lockFileText(dead),  // its process is gone
      " " + std::to_string(dead) + " \n",
      std::string(reinterpret_cast<const char*>(&binary), sizeof binary),
  };
  // Each round uses a new lock and ends with an empty directory, so no text profits from the round
  // before.
  for (const std::string& text : stale) {
    put(lockPath(), text);
    UucpLock lock;
    EXPECT_EQ(lock.acquire(dir(), kDevice, ::getpid()), UucpLock::Outcome::kTaken) << text;
    EXPECT_EQ(contents(lockPath()), lockFileText(::getpid())) << text;
    lock.release();
    EXPECT_TRUE(names().empty()) << text;
  }
}

// The counterpart of the stale locks above: the same kinds of text, but with a running process
// behind the number, so the form alone must not decide.
TEST_F(UucpLockTest, ALockOfALiveProcessInAnotherFormStillHoldsThePort) {
  LiveProcess holder;
  ASSERT_GT(holder.pid(), 0);
  const int32_t binary = holder.pid();
  const std::string forms[] = {
      std::to_string(holder.pid()) + " \n",
      std::string(reinterpret_cast<const char*>(&binary), sizeof binary),
  };
  for (const std::string& text : forms) {
    put(lockPath(), text);
    UucpLock lock;
    EXPECT_EQ(lock.acquire(dir(), kDevice, ::getpid()), UucpLock::Outcome::kHeld);
    EXPECT_EQ(lock.holderPid(), holder.pid());
    EXPECT_EQ(lock.holderName(), "cat");
    EXPECT_EQ(contents(lockPath()), text);
  }
}

// With no pid there is nothing to probe, so the lock counts as held; taking it could push aside a
// program that has created its file but not yet written it.
TEST_F(UucpLockTest, ALockWeReadNoProcessFromIsNeverRemoved) {
  const std::string unreadable[] = {
      "garbage\n",
      "",  // being written right now, or left by a program that died while writing it
      "         0\n",
      "12 34\n",
  };
  for (const std::string& text : unreadable) {
    put(lockPath(), text);
    UucpLock lock;
    EXPECT_EQ(lock.acquire(dir(), kDevice, ::getpid()), UucpLock::Outcome::kHeld) << text;
    // Zero means no holder is known, which leaves the path of the file as the clue to who has the
    // device.
    EXPECT_EQ(lock.holderPid(), 0) << text;
    EXPECT_EQ(lock.holderFile(), lockPath()) << text;
    EXPECT_EQ(contents(lockPath()), text);
  }
}

TEST_F(UucpLockTest, ALockNamingUsIsLeftAlone) {
  // Another port of this same process has the device; its lock must survive our attempt.
  put(lockPath(), lockFileText(::getpid()));
  UucpLock lock;
  EXPECT_EQ(lock.acquire(dir(), kDevice, ::getpid()), UucpLock::Outcome::kSkipped);
  // The file holds our pid, so release() cannot go by the contents alone; it must also know that
  // this object did not take the lock.
  lock.release();
  EXPECT_EQ(contents(lockPath()), lockFileText(::getpid()));
}

TEST_F(UucpLockTest, NoUsableDirectoryMeansNoLockAndNoFile) {
  put("not-a-directory", "x");
  const std::string dirs[] = {dir() + "/missing", dir() + "/not-a-directory"};
  for (const std::string& d : dirs) {
    UucpLock lock;
    EXPECT_EQ(lock.acquire(d, kDevice, ::getpid()), UucpLock::Outcome::kSkipped) << d;
    EXPECT_FALSE(lock.held());
  }
  // The missing directory was not created either, or its name would be listed here.
  EXPECT_EQ(names(), std::set<std::string>{"not-a-directory"});
}

TEST_F(UucpLockTest, ADirectoryWeMayNotWriteIsSkipped) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  ASSERT_EQ(::mkdir("locks", 0555), 0);
  UucpLock lock;
  EXPECT_EQ(lock.acquire(dir() + "/locks", kDevice, ::getpid()), UucpLock::Outcome::kSkipped);
}

TEST_F(UucpLockTest, ReleaseKeepsAFileThatNoLongerNamesUs) {
  LiveProcess other;
  UucpLock lock;
  ASSERT_EQ(lock.acquire(dir(), kDevice, ::getpid()), UucpLock::Outcome::kTaken);
  // Someone judged ours stale and took the device over.
  put(lockPath(), lockFileText(other.pid()));
  // Having once taken the lock is not enough: the file must still carry our pid when it is
  // removed, or the new holder would lose its lock.
  lock.release();
  EXPECT_EQ(contents(lockPath()), lockFileText(other.pid()));
}

TEST(LockDirectory, IsVarLockUnlessTheEnvironmentNamesAnother) {
  const char* saved = std::getenv("QUILLON_LOCK_DIR");
  // Copied at once, since setenv and unsetenv may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  ::unsetenv("QUILLON_LOCK_DIR");
  EXPECT_EQ(lockDirectory(), "/var/lock");
  ::setenv("QUILLON_LOCK_DIR", "", 1);
  // An empty value counts as unset.
  EXPECT_EQ(lockDirectory(), "/var/lock");
  ::setenv("QUILLON_LOCK_DIR", "/tmp/locks", 1);
  EXPECT_EQ(lockDirectory(), "/tmp/locks");
  // The environment is shared by the whole test program, so the old state comes back, and a
  // variable that was unset is unset again instead of left empty.
  if (saved) {
    ::setenv("QUILLON_LOCK_DIR", keep.c_str(), 1);
  } else {
    ::unsetenv("QUILLON_LOCK_DIR");
  }
}

}  // namespace
}  // namespace quillon
