// A contact that does not reach STATION.LOG: logged onto a full disk (STATION.LOG on a small file
// system of its own that has no room left), or cut off while it is typed by the radio's device
// going away. The contact must end up in a file the program names, and the log stay as it was.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/session_steps.hpp"

namespace e2e {
namespace {

// Earlier contacts filling whole pages of the file system, so that a new one needs a page of its
// own: the last one's comment is as long as it takes.
std::string oldLog() {
  constexpr size_t kPage = 4096;
  const std::string head =
      "\"01-01-2027\",7.05,\"LSB\",\"10:00:00\",\"G3XYZ\",\"59\",\"59\",\"\",\"";
  const std::string tail = "\"\r\n";
  std::string log;
  while (log.size() + 2 * (head.size() + tail.size()) < kPage) log += head + tail;
  log += head + std::string(kPage - log.size() - head.size() - tail.size(), 'x') + tail;
  return log;
}

// A tmpfs of a few pages, mounted for the test's life, the old log on it and the rest filled.
class FullFileSystem {
 public:
  explicit FullFileSystem(std::string path) : path_(std::move(path)) {
    ::mkdir(path_.c_str(), 0777);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0777") != 0) {
      why_ = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    const std::string log = path_ + "/STATION.LOG";
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT, 0666);
    const std::string old = oldLog();
    const bool logWritten =
        fd >= 0 && ::write(fd, old.data(), old.size()) == static_cast<ssize_t>(old.size());
    if (fd >= 0) ::close(fd);
    const int filler = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0666);
    const std::string block(512, 'x');
    while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
    }
    if (filler >= 0) ::close(filler);
    // Files owned by root, reachable for whoever runs the program.
    ::chmod(log.c_str(), 0666);
    if (!logWritten) why_ = "the old log could not be written";
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  // Empty when the file system is there and full.
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

std::vector<std::string> keptContacts(const Harness& h) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(h.dir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("STATION.LOG.unsaved-", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(FullDisk, AContactLoggedOntoAFullDiskIsKeptInAFileTheProgramNames) {
  Harness h;
  FullFileSystem small(h.dir() + "/small");
  if (!small.why().empty()) GTEST_SKIP() << small.why();
  ASSERT_EQ(::symlink("small/STATION.LOG", (h.dir() + "/STATION.LOG").c_str()), 0);

  h.startSim({"--address", "auto", "--fast"});
  h.startQuillon();
  waitForMainMenu(h);
  h.type("l");
  ASSERT_TRUE(h.waitForText(12, 25, "Input Menu Choice: ")) << h.screenText();
  h.type("3\r");
  ASSERT_TRUE(answerLogPrompts(h, {"W1AW", "59", "57", "Newington", "Hiram"}));
  ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR  61 at PC Counter ");
  const std::vector<std::string> kept = keptContacts(h);
  ASSERT_EQ(kept.size(), 1u) << h.screenText();
  // The report names the file, and the line after the run says it again.
  EXPECT_NE(h.text(4, 1, 80).find("The contact being logged is kept in " + kept[0]),
            std::string::npos)
      << h.screenText();
  h.type("\r");
  EXPECT_EQ(h.waitForExit(), 1) << h.screenText();
  EXPECT_NE(flowText(h).find("quillon: the contact being logged is in " + kept[0]),
            std::string::npos)
      << h.screenText();

  const std::optional<std::string> record = h.readFile(kept[0]);
  ASSERT_TRUE(record);
  EXPECT_NE(record->find(",\"W1AW\",\"59\",\"57\",\"Newington\",\"Hiram\"\r\n"), std::string::npos)
      << *record;
  EXPECT_EQ(h.readFile("small/STATION.LOG"), oldLog()) << "the old log was touched";

  // The next start tells of it once, under "Working . . .", and after the run.
  h.startQuillon();
  waitForMainMenu(h);
  EXPECT_TRUE(h.firstSeen(17, 12, "A contact an earlier run could not log is in"))
      << h.screenText();
  h.type(keys::kF9);
  // Still no CONFIG.QLN: the save question, answered no.
  ASSERT_TRUE(h.waitForText(21, 1, "Configuration/Memories have been updated")) << h.screenText();
  h.type("n\r");
  EXPECT_EQ(h.waitForExit(), 0) << h.screenText();
  EXPECT_NE(flowText(h).find("quillon: a contact an earlier run could not log is in " + kept[0]),
            std::string::npos)
      << h.screenText();
}

// The interface pulled out while a contact is typed: the recovery from the line's failure
// abandons the logging and the port step ends the run with the fatal report, as ever; what was
// typed, with the frequency and mode read before, is in a file the line after the run names.
TEST(DeviceGoneWhileLogging, TheContactTypedSoFarIsKeptInAFileTheProgramNames) {
  Harness h;
  h.startSim({"--model", "IC-7300", "--baud", "19200", "--fast"});
  QuillonOptions options;
  options.env = {{"QUILLON_RADIO", "IC-7300"}, {"QUILLON_BAUD", "19200"}};
  h.startQuillon(options);
  waitForMainMenu(h);
  h.type("b");
  ASSERT_TRUE(h.waitForText(1, 55, "mHZ to")) << h.screenText();
  ASSERT_EQ(h.sim("mode CW"), "ok");
  ASSERT_EQ(h.sim("dial 14.074"), "ok");
  ASSERT_TRUE(h.waitForText(1, 43, "   14.07400 mHZ  ")) << h.screenText();
  h.type("l");
  ASSERT_TRUE(h.waitForText(12, 25, "Input Menu Choice: ")) << h.screenText();
  h.type("3\r");
  ASSERT_TRUE(h.waitForText(23, 1, "Call worked? ")) << h.screenText();
  h.type("DL1ABC");
  ASSERT_TRUE(h.waitForText(23, 14, "DL1ABC")) << h.screenText();
  ASSERT_EQ(h.sim("hangup"), "ok");
  h.type("\r");

  ASSERT_TRUE(h.waitForText(2, 1, "Press ENTER to continue")) << h.screenText();
  EXPECT_EQ(h.text(1, 1, 30), "FATAL ERROR  68 at PC Counter ");
  const std::vector<std::string> kept = keptContacts(h);
  ASSERT_EQ(kept.size(), 1u) << h.screenText();
  const std::optional<std::string> record = h.readFile(kept[0]);
  ASSERT_TRUE(record);
  EXPECT_TRUE(std::regex_match(
      *record,
      std::regex("\"[0-9]{2}-[0-9]{2}-[0-9]{4}\",14\\.074,\"CW\",\"[0-9]{2}:[0-9]{2}:[0-9]{2}\","
                 "\"DL1ABC\",\"\",\"\",\"\",\"\"\r\n")))
      << *record;
  // The append's open made the log, which holds no record of a contact not finished.
  EXPECT_EQ(h.readFile("STATION.LOG"), "");

  h.type("\r");
  EXPECT_EQ(h.waitForExit(), 1) << h.screenText();
  EXPECT_NE(flowText(h).find("quillon: the contact cut off while being logged is in " + kept[0] +
                             "; complete its line and add it to STATION.LOG"),
            std::string::npos)
      << h.screenText();
}

}  // namespace
}  // namespace e2e
