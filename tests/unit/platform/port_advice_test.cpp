// The advice for a port that would not open: its wording for each situation, and the facts
// gathered from this machine.
#include "platform/serial/port_advice.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/serial/uucp_lock.hpp"
#include "unit/platform/live_process.hpp"
#include "unit/platform/scratch_directory.hpp"

namespace quillon {
namespace {

// The holder is described by as much as is known: name and process id, the id alone when the name
// is empty, or "another program" when there is no holder. The way out stays the same but for the
// variable, which is the one passed in.
TEST(InUseAdvice, NamesTheHolderWhenKnownAndTheWayOut) {
  constexpr const char* kWayOut = "; end that program, or name another device with QUILLON_COM1";
  EXPECT_EQ(inUseAdvice("/dev/ttyUSB0", PortHolder{1234, "minicom"}, "QUILLON_COM1"),
            std::string("/dev/ttyUSB0 is in use by minicom (process 1234)") + kWayOut);
  EXPECT_EQ(inUseAdvice("/dev/ttyUSB0", PortHolder{1234, ""}, "QUILLON_COM1"),
            std::string("/dev/ttyUSB0 is in use by process 1234") + kWayOut);
  EXPECT_EQ(inUseAdvice("/dev/ttyUSB0", std::nullopt, "QUILLON_COM1"),
            std::string("/dev/ttyUSB0 is in use by another program") + kWayOut);
  EXPECT_EQ(inUseAdvice("/dev/ttyS1", std::nullopt, "QUILLON_COM2"),
            "/dev/ttyS1 is in use by another program; end that program, or name another device "
            "with QUILLON_COM2");
}

// Each control byte becomes one question mark and the printable rest stays, so the sequence that
// clears the screen comes out as the plain text ?[2J. The byte 0x9b counts as well, since it opens
// a control sequence on 8-bit terminals, and so does a newline at the end of a path.
TEST(InUseAdvice, NamesFromOutsideCarryNoControlBytes) {
  // Anyone may plant a lock file naming a process whose name clears the screen.
  EXPECT_EQ(inUseAdvice("/dev/tty\x1b[2J", PortHolder{99, "\x1b]0;pwned\x07\x9b"}, "QUILLON_COM1"),
            "/dev/tty?[2J is in use by ?]0;pwned?? (process 99); end that program, or name "
            "another device with QUILLON_COM1");
  // With no process id to give, the advice names the lock file itself and says when it may be
  // removed.
  EXPECT_EQ(lockFileAdvice("/dev/ttyUSB0", "/var/lock/LCK..ttyUSB0", "QUILLON_COM1"),
            "/dev/ttyUSB0 is locked by /var/lock/LCK..ttyUSB0, which names no process; end the "
            "program that uses the device (or remove that file if none does), or name another "
            "device with QUILLON_COM1");
  EXPECT_EQ(goneAdvice("/dev/serial/by-id/usb-FTDI\n"),
            "The serial device /dev/serial/by-id/usb-FTDI? went away; plug the interface back in "
            "and start the program again");
}

// A line counts when its device numbers and its inode both match and it names a process that holds
// the lock. The result keeps the order of the lines.
TEST(LockHolders, AreTheProcessesLockingThatFileInProcLocks) {
  const std::string locks =
      "1: FLOCK  ADVISORY  WRITE 3028 00:05:1234 0 EOF\n"
      "1: -> FLOCK  ADVISORY  WRITE 4000 00:05:1234 0 EOF\n"  // waiting, not holding
      "2: POSIX  ADVISORY  WRITE 77 08:01:1234 0 EOF\n"       // same inode, other file system
      "3: OFDLCK ADVISORY  READ  -1 00:05:1234 0 EOF\n"       // no process to name
      "4: FLOCK  ADVISORY  WRITE 500 00:05:99 0 EOF\n"        // another file
      "5: POSIX  ADVISORY  READ  612 00:05:1234 0 EOF\n"
      "garbage\n";
  // Of the lines for 00:05:1234, 4000 only waits and -1 is no process, which leaves 3028 and 612.
  // The line without fields is passed over and does not spoil the rest.
  EXPECT_EQ(lockHolders(locks, 0, 5, 1234), (std::vector<pid_t>{3028, 612}));
  EXPECT_EQ(lockHolders(locks, 8, 1, 1234), (std::vector<pid_t>{77}));
  EXPECT_TRUE(lockHolders("", 0, 5, 1234).empty());
}

// Only a process among the openers can be the answer; the lock file and the locks merely choose
// between them.
TEST(PreferredHolder, TheLockFilesOwnerThenALockHolderThenTheLowest) {
  const std::vector<pid_t> openers = {100, 200, 300};
  EXPECT_EQ(preferredHolder(openers, 300, {200}), 300);
  EXPECT_EQ(preferredHolder(openers, std::nullopt, {200}), 200);
  // A lock file or a lock of a process that does not have the device open does not count.
  EXPECT_EQ(preferredHolder(openers, 999, {888, 300}), 300);
  EXPECT_EQ(preferredHolder(openers, std::nullopt, {}), 100);
  // Both hints name process 100, but with no openers there is no holder.
  EXPECT_EQ(preferredHolder({}, 100, {100}), std::nullopt);
}

// The three flags say whether the user owns the device, whether this login is in its group, and
// whether the group lists the user. The short advice needs a group that may both read and write:
// 0660 & 0060 is 0060, while 0640 leaves 0040 and 0600 leaves 0, so those cases spell out owner,
// group and mode.
TEST(PermissionAdvice, SaysWhichGroupToJoinAndHow) {
  const struct {
    const char* what;
    DeviceAccess access;
    const char* advice;
  } cases[] = {
      {"the usual dialout device, user not in the group",
       {"root", "dialout", 0660, false, false, false},
       "no permission to open /dev/ttyUSB0: add yourself to group dialout "
       "(sudo usermod -aG dialout $USER) and log in again"},
      {"added to the group, but this login is older",
       {"root", "dialout", 0660, false, false, true},
       "no permission to open /dev/ttyUSB0: you are in group dialout but this login is older "
       "than that; log in again"},
      {"in the group, but the group may not use it",
       {"root", "dialout", 0600, false, true, true},
       "no permission to open /dev/ttyUSB0 (owner root, group dialout, mode 0600): it must be "
       "readable and writable by group dialout and you in it "
       "(sudo usermod -aG dialout $USER)"},
      {"our own device with every bit off",
       {"ham", "tty", 0000, true, true, true},
       "no permission to open /dev/ttyUSB0 (owner ham, group tty, mode 0000): it must be "
       "readable and writable by group tty and you in it (sudo usermod -aG tty $USER)"},
      {"a group that may only read",
       {"root", "uucp", 0640, false, false, false},
       "no permission to open /dev/ttyUSB0 (owner root, group uucp, mode 0640): it must be "
       "readable and writable by group uucp and you in it (sudo usermod -aG uucp $USER)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permissionAdvice("/dev/ttyUSB0", c.access), c.advice) << c.what;
  }
}

// Ordinary files named like a serial device stand in for it, so the facts can be gathered without
// any hardware.
class DeviceFacts : public test::ScratchDirectory {};

TEST_F(DeviceFacts, AccessReadsOwnerGroupAndModeOfTheFile) {
  put("ttyUSB0", "");
  // The mode of a new file depends on the umask, so it is set outright. That it reads back as
  // exactly 0640 also shows that the file type bits are left out.
  ASSERT_EQ(::chmod("ttyUSB0", 0640), 0);
  const std::optional<DeviceAccess> a = deviceAccess((dir_ / "ttyUSB0").string());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->mode, 0640u);
  EXPECT_TRUE(a->userIsOwner);
  EXPECT_TRUE(a->inGroupNow) << "a new file takes our own group";
  EXPECT_TRUE(a->inGroupListed);
  // The effective ids are looked up, since a new file is owned by the effective user.
  const passwd* me = ::getpwuid(::geteuid());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(a->owner, me->pw_name);
  const group* g = ::getgrgid(::getegid());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(a->group, g->gr_name);
  EXPECT_FALSE(deviceAccess((dir_ / "missing").string()));
}

TEST_F(DeviceFacts, TheHolderIsFoundByItsOpenDescriptor) {
  put("ttyUSB0", "");
  const std::string path = (dir_ / "ttyUSB0").string();
  // The second argument is the process to leave out of the search; no process found has id 0, so 0
  // leaves out nobody.
  EXPECT_FALSE(findDeviceHolder(path, 0)) << "nobody has it open yet";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // As another process would see us: we are the holder.
  std::optional<PortHolder> holder = findDeviceHolder(path, 0);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, ::getpid());
  EXPECT_FALSE(holder->name.empty());
  // Our own descriptors never count against us.
  EXPECT_FALSE(findDeviceHolder(path, ::getpid()));
  ::close(fd);
}

TEST_F(DeviceFacts, OfSeveralOpenersTheOneTheLockFileNamesIsTheHolder) {
  put("ttyUSB0", "");
  const std::string path = (dir_ / "ttyUSB0").string();
  test::LiveProcess first(path);
  test::LiveProcess second(path);
  // The child opens the file before it becomes cat and exits if that fails, so once it reads as
  // cat it has the file open.
  ASSERT_EQ(second.comm(), "cat\n");
  // Process ids can wrap round, so the child started later need not have the higher one.
  const pid_t lower = std::min(first.pid(), second.pid());
  const pid_t higher = std::max(first.pid(), second.pid());
  ::setenv("QUILLON_LOCK_DIR", dir_.c_str(), 1);
  EXPECT_EQ(findDeviceHolder(path, ::getpid())->pid, lower) << "no lock file: the lowest";
  // The lock file names the higher id because the lower one would be chosen without it, so this
  // answer can only come from the file.
  put(lockFileName(path), lockFileText(higher));
  EXPECT_EQ(findDeviceHolder(path, ::getpid())->pid, higher);
  ::unsetenv("QUILLON_LOCK_DIR");
}

}  // namespace
}  // namespace quillon
