#include "app/unsaved_settings.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

using test::Rig;

// The fake wall clock's moment, as the rescued file is named by it.
constexpr const char* kRescued = "CONFIG.QLN.unsaved-20251222-000000";
const std::vector<std::string> kElsewhere = {"/home/op", "/tmp"};

// Where the rescued settings land when some places refuse them, and what the operator is told.
TEST(Rescue, GoesBesideTheConfigurationElseHomeElseTheTemporaryDirectory) {
  struct Case {
    std::set<std::string> refusing;
    std::string file;  // empty: nowhere
    std::string exitNotices;
  } cases[] = {
      {{},
       kRescued,
       std::string("the unsaved memories and settings are in ") + kRescued +
           "; rename it to CONFIG.QLN to use them"},
      {{"."},
       std::string("/home/op/") + kRescued,
       std::string("the unsaved memories and settings are in /home/op/") + kRescued +
           " (the current directory could not take them); copy it here as CONFIG.QLN to use "
           "them"},
      {{".", "/home/op"},
       std::string("/tmp/") + kRescued,
       std::string("the unsaved memories and settings are in /tmp/") + kRescued +
           " (the current directory could not take them); copy it here as CONFIG.QLN to use "
           "them"},
      {{".", "/home/op", "/tmp"},
       "",
       std::string("the unsaved memories and settings could not be kept (error 70 writing ") +
           kRescued + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitNotices);
    Rig rig;
    rig.ctx.session.configChanged = true;
    rig.ctx.book.entries[1] = MemoryEntry{7.05f, "LSB", "Forty", 4};
    rig.files.refusingDirectories = c.refusing;
    keepUnsavedSettings(rig.ctx, kElsewhere);
    EXPECT_EQ(rig.ctx.exitNotices, std::vector<std::string>{c.exitNotices});
    if (c.file.empty()) {
      EXPECT_TRUE(rig.files.contents.empty());
    } else {
      ASSERT_EQ(rig.files.contents.size(), 1u);
      EXPECT_NE(rig.files.contents[c.file].find("\r\n1,7.050000190734863,\"LSB\",\"Forty\",4\r\n"),
                std::string::npos)
          << rig.files.contents[c.file];
    }
  }
}

// Nothing to keep when nothing changed, and nothing against the operator's own answer: saved,
// or not wanted.
TEST(Rescue, NothingIsWrittenWhenNothingChangedOrTheOperatorDecided) {
  for (bool changed : {false, true}) {
    Rig rig;
    rig.ctx.session.configChanged = changed;
    rig.ctx.session.configSettled = changed;
    keepUnsavedSettings(rig.ctx, kElsewhere);
    EXPECT_TRUE(rig.files.contents.empty());
    EXPECT_TRUE(rig.ctx.exitNotices.empty());
  }
}

// A rescued file newer than CONFIG.QLN is named under "Working . . ." at one start, and after
// the run at every start; an older one, or none, says nothing. It is never read.
TEST(EarlierRescue, ANewerRescuedFileIsNamedOnScreenOnceAndAtTheEndEachTime) {
  struct Case {
    int64_t configAt, rescuedAt;
    bool haveConfig;
    bool told;
  } cases[] = {
      {100, 200, true, true},
      {100, 200, false, true},  // no CONFIG.QLN at all: any rescued file is worth a word
      {200, 100, true, false},
      {200, 200, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.configAt) + " " + std::to_string(c.rescuedAt));
    Rig rig;
    if (c.haveConfig) {
      rig.files.contents["CONFIG.QLN"] = "";
      rig.files.modified["CONFIG.QLN"] = c.configAt;
    }
    rig.files.contents[kRescued] = "4,\"Version 3.1a\"\r\n";
    rig.files.modified[kRescued] = c.rescuedAt;
    rig.files.contents["CONFIG.QLN.unsaved-20251221-000000"] = "";
    rig.files.modified["CONFIG.QLN.unsaved-20251221-000000"] = c.rescuedAt - 1;
    const std::string notice =
        std::string("settings an earlier run could not save are in ") + kRescued +
        (c.haveConfig ? " (newer than CONFIG.QLN)" : " (there is no CONFIG.QLN)") +
        "; rename it to CONFIG.QLN to use them, or remove it";
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      bool shown = false;
      // The notice stands for two seconds before start-up goes on.
      rig.wait.after(1'900'000'000, [&] {
        shown = rig.screen.text(14, 12, 45) == "Settings an earlier run could not save are in" &&
                rig.screen.text(15, 12, 34) == kRescued;
      });
      rig.ctx.exitNotices.clear();
      const int64_t began = rig.mono.now;
      tellOfKeptSettings(rig.ctx);
      EXPECT_EQ(shown, c.told && start == 1);
      if (c.told && start == 1) {
        EXPECT_GE(rig.mono.now - began, 2'000'000'000);
      } else {
        EXPECT_EQ(rig.mono.now, began) << "a pause at a later start";
      }
      EXPECT_EQ(rig.ctx.exitNotices,
                c.told ? std::vector<std::string>{notice} : std::vector<std::string>{});
    }
    EXPECT_EQ(rig.files.contents.count("CONFIG.QLN"), c.haveConfig ? 1u : 0u);
    EXPECT_EQ(rig.files.contents[kRescued], "4,\"Version 3.1a\"\r\n");
  }
}

}  // namespace
}  // namespace quillon
