// The advice for a port that would not open: its wording for each situation, and the facts
// gathered from this machine.
#include "platform/port_advice.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "unit/platform/scratch_directory.hpp"

namespace quillon {
namespace {

TEST(InUseAdvice, NamesTheHolderWhenKnown) {
  EXPECT_EQ(inUseAdvice("/dev/ttyUSB0", PortHolder{1234, "minicom"}),
            "/dev/ttyUSB0 is in use by minicom (process 1234)");
  EXPECT_EQ(inUseAdvice("/dev/ttyUSB0", PortHolder{1234, ""}),
            "/dev/ttyUSB0 is in use by process 1234");
  EXPECT_EQ(inUseAdvice("/dev/ttyUSB0", std::nullopt), "/dev/ttyUSB0 is in use by another program");
}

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

class DeviceFacts : public test::ScratchDirectory {};

TEST_F(DeviceFacts, AccessReadsOwnerGroupAndModeOfTheFile) {
  put("ttyUSB0", "");
  ASSERT_EQ(::chmod("ttyUSB0", 0640), 0);
  const std::optional<DeviceAccess> a = deviceAccess((dir_ / "ttyUSB0").string());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->mode, 0640u);
  EXPECT_TRUE(a->userIsOwner);
  EXPECT_TRUE(a->inGroupNow) << "a new file takes our own group";
  EXPECT_TRUE(a->inGroupListed);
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

}  // namespace
}  // namespace quillon
