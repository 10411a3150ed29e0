/*
 * Checks how the configuration file is read into the context and written back. The current layout
 * is a version line, a TNC line, then radio choice, port, scan delay and scan count, followed by
 * that many scan numbers and by the memory entry lines; an earlier layout lacks the first two
 * lines. Tests put a text in the fake file store, load it and compare the context, and often save
 * again to compare the text. Loading corrects values out of range, and a save writes the current
 * layout whichever one was read.
 */
#include "records/config_file.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "unit/core/fake_platform.hpp"

namespace quillon {
namespace {

// The quotes are part of the item, as the text has commas that would otherwise split it. kHeader
// is built from this string during start-up, so this definition has to stay above it.
const std::string kTncComment = "\"<-TNC Parms: port,baud,databits,stopbits,parity,port0=no tnc\"";
const std::string kScanComment =
    "\"<- Number of programmed scanned channels, channel #'s follow:\"";

// Version and TNC lines of the current layout.
const std::string kHeader = "4,\"Version 3.1a\"\r\n0,0,0,0,\"\"," + kTncComment + "\r\n";

// The values are passed as text so that a test can write what no number type holds, such as "junk"
// or "1e400". The caller appends the scan numbers that the count announces, and then the entry
// lines.
std::string settingsLines(const std::string& radio, const std::string& port,
                          const std::string& delay, const std::string& count) {
  return radio + ",\"<- Initial Radio Choice\"\r\n" + port + ",\"<-- Initial COM port\"\r\n" +
         delay + ",\"<-- Initial Scan Delay\"\r\n" + count + "," + kScanComment + "\r\n";
}

class ConfigFile : public ::testing::Test {
 protected:
  // Replaces the whole file but keeps the context, so a test that loads several times relies on
  // each load clearing what the one before left.
  void load(const std::string& text) {
    rig.files.contents[kConfigFileName] = text;
    loadConfiguration(ctx);
  }
  std::string save() {
    saveConfiguration(ctx);
    return rig.files.contents[kConfigFileName];
  }
  const MemoryEntry& entry(int n) const { return ctx.book.entries[n]; }

  test::Rig rig;
  Context& ctx = rig.ctx;
};

TEST_F(ConfigFile, MissingFileIsError53AndEmptySettingsSaveInTheCurrentLayout) {
  try {
    loadConfiguration(ctx);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, 53);
    EXPECT_EQ(f.location, Location::kConfigLoad);
  }
  // What start-up's recovery does for a missing file.
  ctx.session.configChanged = true;
  emptyConfiguration(ctx);
  EXPECT_TRUE(ctx.session.configChanged) << "the caller's flag is left alone";
  EXPECT_EQ(ctx.radio.address, 0x04);
  EXPECT_TRUE(ctx.radio.entryInKhz);
  EXPECT_EQ(ctx.session.comPort, 1);
  EXPECT_EQ(ctx.scan.delaySeconds, 2);
  EXPECT_EQ(ctx.scan.count, 0);
  EXPECT_EQ(ctx.book.top, 0);

  // The radio is written as its choice number, not its address: 0x04 goes out as 5.
  EXPECT_EQ(save(), kHeader + settingsLines("5", "1", "2", "0"));
}

TEST_F(ConfigFile, EmptyFileGivesTheDefaultsWithoutASaveQuestion) {
  // Another radio is selected first, to show that the default is really set and not just left
  // over.
  ctx.radio.address = 0x10;
  load("");
  EXPECT_FALSE(ctx.session.configChanged);
  EXPECT_EQ(ctx.radio.address, 0x04);
  EXPECT_EQ(ctx.settings.radioChoiceLoaded, 5);
  EXPECT_EQ(ctx.session.comPort, 1);
  EXPECT_EQ(ctx.scan.delaySeconds, 2);
  EXPECT_EQ(ctx.scan.count, 0);
  EXPECT_EQ(ctx.book.top, 0);
}

TEST_F(ConfigFile, LoadingStartsFromAFreshState) {
  ctx.book.entries[7].frequency = 7.1f;
  ctx.book.top = 7;
  ctx.scan.count = 3;
  ctx.radio.memoryChannel = 9;
  ctx.session.pacingCount = 4;
  ctx.session.configChanged = true;
  ctx.settings.tncBaud = 300;
  // The file ends after the TNC line, with no radio line. The 4 that starts the version line then
  // serves as the radio choice, giving 0x16.
  load(kHeader);
  EXPECT_EQ(entry(7).frequency, 0);
  EXPECT_EQ(ctx.book.top, 0);
  EXPECT_EQ(ctx.scan.count, 0);
  EXPECT_EQ(ctx.radio.memoryChannel, 0);
  EXPECT_EQ(ctx.session.pacingCount, 0);
  EXPECT_FALSE(ctx.session.configChanged);
  EXPECT_EQ(ctx.settings.tncBaud, 0);
  EXPECT_EQ(ctx.radio.address, 0x16) << "the version number stands as the radio choice";
}

TEST_F(ConfigFile, EarlierLayoutLoadsAndIsWrittenBackInTheCurrentOne) {
  // The first line's comment does not begin with "Version", so its 9 is the radio choice and no
  // TNC line is expected. Scan positions are filled from index 1.
  load(settingsLines("9", "2", "5", "2") + "3\r\n7\r\n3,14.235,\"USB\",\"Net\",28\r\n");
  EXPECT_EQ(ctx.radio.address, 0x1C);
  EXPECT_EQ(ctx.settings.radioChoiceLoaded, 9);
  EXPECT_EQ(ctx.session.comPort, 2);
  EXPECT_EQ(ctx.scan.delaySeconds, 5);
  ASSERT_EQ(ctx.scan.count, 2);
  // The entry's frequency is held as a float and written with 16 significant digits, so 14.235
  // comes back as 14.23499965667725. Loading that text gives the same float again.
  EXPECT_EQ(ctx.scan.positions[1], 3);
  EXPECT_EQ(ctx.scan.positions[2], 7);
  EXPECT_EQ(entry(3).frequency, 14.235f);
  EXPECT_EQ(entry(3).mode, "USB");
  EXPECT_EQ(entry(3).description, "Net");
  EXPECT_EQ(entry(3).address, 28);
  EXPECT_EQ(ctx.book.top, 3);
  EXPECT_EQ(ctx.settings.tncPort, 0);
  EXPECT_EQ(ctx.settings.tncParity, "");
  EXPECT_FALSE(ctx.session.configChanged);

  // 9 shares its address with 8, and the earlier entry stands for both.
  EXPECT_EQ(save(), kHeader + settingsLines("8", "2", "5", "2") +
                        "3\r\n7\r\n3,14.23499965667725,\"USB\",\"Net\",28\r\n");
}

TEST_F(ConfigFile, VersionLineOnlySelectsRadio4AndAsksToSave) {
  // Here even the TNC line is missing, and that sets the changed flag; a file that ends just after
  // the TNC line leaves it clear.
  load("4,\"Version 3.1a\"\r\n");
  EXPECT_EQ(ctx.radio.address, 0x16);
  EXPECT_FALSE(ctx.radio.entryInKhz);
  EXPECT_EQ(ctx.settings.radioChoiceLoaded, 4);
  EXPECT_TRUE(ctx.session.configChanged);
  EXPECT_EQ(ctx.book.top, 0);
}

TEST_F(ConfigFile, VersionIsToldByItsFirstSevenCharactersExactly) {
  load("2,\"version 9\"\r\n" + settingsLines("3", "2", "2", "0"));
  // Not the current layout: "version 9" is the radio comment and the next line is the port line.
  EXPECT_EQ(ctx.radio.address, 0x12);
  EXPECT_EQ(ctx.session.comPort, 1) << "3 read as the port is out of range";

  // "Versionless" begins with the seven characters looked for, so this is the current layout: the
  // second line is the TNC line, and the 1 on the third line replaces the 7 as the radio choice.
  load("7,\"Versionless\"\r\n1,2,3,4,\"E\",\"c\"\r\n1,\"r\"\r\n");
  EXPECT_EQ(ctx.radio.address, 0x10);
  EXPECT_EQ(ctx.settings.tncStopBits, 4);
}

TEST_F(ConfigFile, TncPortAlwaysLoadsAsZeroAndTheRestComesBack) {
  load("4,\"Version 3.1a\"\r\n1,9600,8,1,\"N\",\"c\"\r\n6,\"r\"\r\n");
  EXPECT_EQ(ctx.settings.tncPort, 0);
  EXPECT_EQ(ctx.settings.tncBaud, 9600);
  EXPECT_EQ(ctx.settings.tncDataBits, 8);
  EXPECT_EQ(ctx.settings.tncStopBits, 1);
  EXPECT_EQ(ctx.settings.tncParity, "N");
  EXPECT_EQ(ctx.radio.address, 0x1E);
  // The version line is 16 characters and its line end two more, so a search from 20 finds the end
  // of the TNC line. Adding 2 keeps that line end in the comparison.
  const std::string saved = save();
  EXPECT_EQ(saved.substr(0, saved.find("\r\n", 20) + 2),
            "4,\"Version 3.1a\"\r\n0,9600,8,1,\"N\"," + kTncComment + "\r\n");
}

TEST_F(ConfigFile, RadioChoiceOutsideTheCatalogSelectsTheIc735) {
  for (const char* radio : {"0", "14", "-1", "1e12", "junk"}) {
    ctx.radio.address = 0x10;
    load(kHeader + settingsLines(radio, "1", "2", "0"));
    EXPECT_EQ(ctx.radio.address, 0x04) << radio;
    EXPECT_TRUE(ctx.radio.entryInKhz) << radio;
  }
  // The last text tried was "junk", which reads as 0. The stored choice keeps the number from the
  // file even when the address falls back to the default.
  EXPECT_EQ(ctx.settings.radioChoiceLoaded, 0) << "kept as read";
  load(kHeader + settingsLines("14", "1", "2", "0"));
  EXPECT_EQ(ctx.settings.radioChoiceLoaded, 14);
  // A half rounds to the even neighbour, so 12.5 stays inside the catalog.
  load(kHeader + settingsLines("12.5", "1", "2", "0"));
  EXPECT_EQ(ctx.radio.address, 0x24) << "12.5 rounds to 12";
}

// The port is held as a double and compared without rounding, so 1.5 lies within the range and is
// written back as 1.5. A number too large for a double falls back to 1 like the others out of
// range.
TEST_F(ConfigFile, PortOutsideOneToTwoGivesOne) {
  struct Case {
    const char* text;
    double port;
    const char* written;
  } cases[] = {{"0", 1, "1"}, {"3", 1, "1"},       {"-1", 1, "1"},
               {"2", 2, "2"}, {"1.5", 1.5, "1.5"}, {"1e400", 1, "1"}};
  for (const Case& c : cases) {
    load(kHeader + settingsLines("5", c.text, "2", "0"));
    EXPECT_EQ(ctx.session.comPort, c.port) << c.text;
    EXPECT_NE(save().find(std::string("\r\n") + c.written + ",\"<-- Initial COM port\""),
              std::string::npos)
        << c.text;
  }
}

// Rounding comes before the lower limit: 0.6 becomes 1 and is kept, although the number in the
// file is below one. 2.5 goes to the even 2, and 1e9 is held at 32767.
TEST_F(ConfigFile, ScanDelayBelowOneGivesZero) {
  struct Case {
    const char* text;
    int delay;
  } cases[] = {{"0", 0}, {"-3", 0}, {"2.5", 2}, {"0.6", 1}, {"7", 7}, {"1e9", 32767}};
  for (const Case& c : cases) {
    load(kHeader + settingsLines("5", "1", c.text, "0"));
    EXPECT_EQ(ctx.scan.delaySeconds, c.delay) << c.text;
  }
}

// The count line announces five numbers but the file ends after three. The count is lowered to
// match, so that positions 4 and 5 are not taken for scan channels.
TEST_F(ConfigFile, ScanCountBecomesTheNumberOfNumbersRead) {
  load(kHeader + settingsLines("5", "1", "2", "5") + "4\r\n8\r\n15\r\n");
  ASSERT_EQ(ctx.scan.count, 3);
  EXPECT_EQ(ctx.scan.positions[1], 4);
  EXPECT_EQ(ctx.scan.positions[2], 8);
  EXPECT_EQ(ctx.scan.positions[3], 15);
  EXPECT_EQ(ctx.scan.positions[4], 0);
}

TEST_F(ConfigFile, ScanCountAbove99KeepsTheFirst99AndReadsTheRest) {
  std::string numbers;
  // The values repeat after 49, so number 99 is 49 and the numbers from 100 on are the ones
  // dropped. If those were left unread, they would be taken for the start of entry lines.
  for (int i = 1; i <= 120; ++i) numbers += std::to_string(i % 50) + "\r\n";
  load(kHeader + settingsLines("5", "1", "2", "120") + numbers + "5,7.1,\"LSB\",\"x\",4\r\n");
  ASSERT_EQ(ctx.scan.count, 99);
  for (int i = 1; i <= 99; ++i) ASSERT_EQ(ctx.scan.positions[i], i % 50) << i;
  EXPECT_EQ(entry(5).frequency, 7.1f) << "the numbers beyond 99 were read, not taken as entries";
  EXPECT_EQ(ctx.book.top, 5);

  const std::string saved = save();
  EXPECT_NE(saved.find("99," + kScanComment + "\r\n1\r\n"), std::string::npos);
  // The 99th number is followed directly by the entry, so nothing from beyond the limit is
  // written.
  EXPECT_NE(saved.find("\r\n49\r\n5,7.099999904632568,\"LSB\",\"x\",4\r\n"), std::string::npos);
}

TEST_F(ConfigFile, ScanCountOfZeroOrBelowReadsNoNumbers) {
  load(kHeader + settingsLines("5", "1", "2", "-3") + "3,7.1,\"CW\",\"a\",4\r\n");
  EXPECT_EQ(ctx.scan.count, -3) << "kept as read and written back so";
  EXPECT_EQ(entry(3).frequency, 7.1f);
  EXPECT_NE(save().find("-3," + kScanComment + "\r\n3,"), std::string::npos);

  // With no entry lines after it the same count becomes 0, unlike above, where an entry line
  // followed.
  load(kHeader + settingsLines("5", "1", "2", "-3"));
  EXPECT_EQ(ctx.scan.count, 0) << "the file ends right after the count line";
}

TEST_F(ConfigFile, EntryLinesOutsideOneTo99AreSkippedWhole) {
  // The commas inside the quoted descriptions show that a skipped line is still read item by item.
  // Stopping early or splitting at those commas would put the entry for 2 out of step.
  load(kHeader + settingsLines("5", "1", "2", "0") +
       "0,7.1,\"CW\",\"a, b c\",4\r\n"
       "150,1.2,\"AM\",\"x,y z\",16\r\n"
       "2,3.5,\"LSB\",\"ok\",4\r\n");
  EXPECT_EQ(entry(0).frequency, 0);
  EXPECT_EQ(entry(2).frequency, 3.5f);
  EXPECT_EQ(entry(2).mode, "LSB");
  EXPECT_EQ(entry(2).description, "ok");
  EXPECT_EQ(entry(2).address, 4);
  // The skipped 150 does not count towards the top entry.
  EXPECT_EQ(ctx.book.top, 2);
  for (int n = 1; n < MemoryBook::kSlots; ++n) {
    if (n != 2) {
      EXPECT_EQ(entry(n).frequency, 0) << n;
    }
  }
}

TEST_F(ConfigFile, TheLaterOfTwoLinesForOneEntryStands) {
  // The second line replaces the entry as a whole, so nothing of the first may show through in the
  // fields checked.
  load(kHeader + settingsLines("5", "1", "2", "0") + "4,7.1,\"CW\",\"first\",4\r\n" +
       "4,21.2,\"USB\",\"second\",16\r\n");
  EXPECT_EQ(entry(4).frequency, 21.2f);
  EXPECT_EQ(entry(4).description, "second");
  EXPECT_EQ(entry(4).address, 16);
}

TEST_F(ConfigFile, AnEntryWithFrequencyZeroIsFreeAndNotWrittenBack) {
  load(kHeader + settingsLines("5", "1", "2", "0") + "6,0,\"CW\",\"gone\",4\r\n" +
       "3,-1,\"CW\",\"neg\",4\r\n");
  EXPECT_EQ(entry(6).frequency, 0);
  // A line without a usable frequency still counts towards the top number, so top does not promise
  // that the entry is in use. Neither the zero nor the negative frequency reaches the saved file.
  EXPECT_EQ(ctx.book.top, 6);
  EXPECT_EQ(save(), kHeader + settingsLines("5", "1", "2", "0"));
}

TEST_F(ConfigFile, ADescriptionOfOnlyACarriageReturnSurvivesSaveAndLoad) {
  // Inside quotes a carriage return is part of the text and does not end the line.
  load(kHeader + settingsLines("5", "1", "2", "0") + "1,14.2,\"USB\",\"\r\",4\r\n");
  EXPECT_EQ(entry(1).description, "\r");
  const std::string saved = save();
  EXPECT_NE(saved.find("1,14.19999980926514,\"USB\",\"\r\",4\r\n"), std::string::npos);
  load(saved);
  EXPECT_EQ(entry(1).description, "\r");
  EXPECT_EQ(entry(1).address, 4);
}

// Top tells three endings apart: the highest number when entries were read, -1 when the entry part
// was reached but held none, and 0 when the file ended before it.
TEST_F(ConfigFile, TopEntryNumberIsTheHighestRead) {
  load(kHeader + settingsLines("5", "1", "2", "0") + "3,7,\"CW\",\"\",4\r\n17,7,\"CW\",\"\",4\r\n");
  EXPECT_EQ(ctx.book.top, 17);
  load(kHeader + settingsLines("5", "1", "2", "0"));
  EXPECT_EQ(ctx.book.top, -1) << "no entry lines";
  // The cut applies to the settings lines only, not to the header. Their first 50 characters end
  // inside the comment of the port line, so the delay and count are never reached.
  load(kHeader + settingsLines("5", "1", "2", "0").substr(0, 50));
  EXPECT_EQ(ctx.book.top, 0) << "the file ended before the entry lines";
  load(kHeader + settingsLines("5", "1", "2", "0") + "9");
  EXPECT_EQ(ctx.book.top, -1) << "a number with nothing after it is no entry";
  EXPECT_EQ(entry(9).frequency, 0);
}

// A double quote written as it stands would end the item early and shift what follows. It is
// written as an apostrophe instead, and the address and the next entry show that the reading stays
// in step.
TEST_F(ConfigFile, ASaveReplacesADoubleQuoteInADescription) {
  load(kHeader + settingsLines("5", "1", "2", "0"));
  ctx.book.entries[2] = {14.25f, "USB", "the \"big\" net", 4};
  ctx.book.entries[3] = {7.05f, "CW", "after", 16};
  load(save());
  EXPECT_EQ(entry(2).description, "the 'big' net");
  EXPECT_EQ(entry(2).address, 4);
  EXPECT_EQ(entry(3).frequency, 7.05f);
  EXPECT_EQ(entry(3).description, "after");
}

TEST_F(ConfigFile, LoadSaveLoadGivesTheSameState) {
  // The values are picked to be awkward: a TNC port that loads as 0, a radio choice that shares
  // its address, a fractional port, a repeated scan number, a comma and a control character in
  // descriptions, and a frequency without a leading zero.
  load("4,\"Version 3.1a\"\r\n1,1200,7,2,\"E\",\"c\"\r\n" + settingsLines("9", "1.5", "3", "4") +
       "2\r\n5\r\n2\r\n99\r\n"
       "2,145.12345,\"FM\",\"Repeater, local\",16\r\n"
       "5,1296.1,\"  \",\"\x1b\",32\r\n"
       "99,.5,\"AM\",\"low\",4\r\n");
  // The input text is not what a save writes, so the comparison is between the first save and the
  // save after reloading it. The state is copied here because the next load overwrites the
  // context.
  const std::string first = save();
  const MemoryBook book = ctx.book;
  const ScanList scan = ctx.scan;
  const StoredSettings settings = ctx.settings;
  const uint8_t address = ctx.radio.address;

  ctx.book = {};
  ctx.scan = {};
  load(first);
  EXPECT_EQ(save(), first);
  EXPECT_EQ(ctx.radio.address, address);
  EXPECT_EQ(ctx.session.comPort, 1.5);
  EXPECT_EQ(ctx.book.top, book.top);
  for (int n = 0; n < MemoryBook::kSlots; ++n) {
    EXPECT_EQ(entry(n).frequency, book.entries[n].frequency) << n;
    EXPECT_EQ(entry(n).mode, book.entries[n].mode) << n;
    EXPECT_EQ(entry(n).description, book.entries[n].description) << n;
    EXPECT_EQ(entry(n).address, book.entries[n].address) << n;
  }
  EXPECT_EQ(ctx.scan.positions, scan.positions);
  EXPECT_EQ(ctx.scan.count, scan.count);
  EXPECT_EQ(ctx.scan.delaySeconds, scan.delaySeconds);
  EXPECT_EQ(ctx.settings.tncBaud, settings.tncBaud);
  EXPECT_EQ(ctx.settings.tncParity, settings.tncParity);
  // The file said 9, but the first save wrote the earlier choice with the same address, so the
  // second load reads 8.
  EXPECT_EQ(ctx.settings.radioChoiceLoaded, 8);
}

// A hand-edited file may hold what a save cannot write back exactly; loading holds it as the save
// will write it, so a save and load give back what the first load gave.
TEST_F(ConfigFile, WhatALoadGivesComesBackFromASave) {
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"a double quote inside unquoted texts", "4,\"Version 3.1a\"\r\n0,0,0,0,E\"v,\"c\"\r\n" +
                                                   settingsLines("5", "1", "2", "0") +
                                                   "3,7.05,C\"W,the \"big\" net,4\r\n"},
      {"a port with more digits than a file number holds",
       kHeader + settingsLines("5", "1.2345678901234567", "2", "0")},
  };
  for (const Case& c : cases) {
    load(c.file);
    // Copies are needed, since the load of the saved file replaces the entry these values come
    // from.
    const MemoryEntry loaded = entry(3);
    const std::string parity = ctx.settings.tncParity;
    const double port = ctx.session.comPort;
    load(save());
    EXPECT_EQ(entry(3).mode, loaded.mode) << c.what;
    EXPECT_EQ(entry(3).description, loaded.description) << c.what;
    EXPECT_EQ(ctx.settings.tncParity, parity) << c.what;
    EXPECT_EQ(ctx.session.comPort, port) << c.what;
  }
  load(cases[0].file);
  EXPECT_EQ(entry(3).mode, "C'W") << "shown as it will be saved";
  EXPECT_EQ(entry(3).description, "the 'big' net");
  EXPECT_EQ(ctx.settings.tncParity, "E'v");
  load(cases[1].file);
  // The port is already rounded to the 16 significant digits of a file number when it is loaded,
  // so the value in use equals the one that a save gives back.
  EXPECT_EQ(ctx.session.comPort, 1.234567890123457);
}

TEST_F(ConfigFile, AFailedSaveKeepsTheOldFile) {
  rig.files.contents[kConfigFileName] = "old contents";
  // The failure must be raised before the stored file is touched, so a save that cannot finish
  // costs the user nothing already on file.
  rig.files.failNumber = 61;
  try {
    saveConfiguration(ctx);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number, 61);
    EXPECT_EQ(f.location, Location::kConfigWrite);
  }
  EXPECT_EQ(rig.files.contents[kConfigFileName], "old contents");
}

TEST_F(ConfigFile, NoiseAndHugeFilesLoadWithoutCrash) {
  // The fixed seed makes the same noise on every run, so a failing round can be repeated.
  std::mt19937 gen(777);
  for (int round = 0; round < 40; ++round) {
    std::string noise(20000, '\0');
    for (char& c : noise) c = static_cast<char>(gen() & 0xFF);
    // Odd rounds start with a valid header, which takes the noise past the version check and into
    // the settings and entries.
    if (round % 2) noise = kHeader + noise;
    load(noise);
    EXPECT_GE(ctx.session.comPort, 1);
    EXPECT_LE(ctx.session.comPort, 2);
    // No lower bound is checked for the count, because a negative one can be kept as read.
    EXPECT_LE(ctx.scan.count, 99);
    EXPECT_GE(ctx.book.top, -1);
    EXPECT_LE(ctx.book.top, 99);
    // Whatever state the noise produced must also be one that a save can write.
    save();
  }

  std::string many = kHeader + settingsLines("5", "1", "2", "0");
  for (int i = 0; i < 30000; ++i) {
    // Numbers run from 0 to 119, so 0 and those above 99 are skipped. The last line for entry 50
    // is at i = 29930 with 330 characters of description, which has to be cut to 255 or fewer.
    many += std::to_string(i % 120) + ",14.2,\"USB\",\"" + std::string(i % 400, 'd') + "\",4\r\n";
  }
  load(many);
  EXPECT_EQ(ctx.book.top, 99);
  EXPECT_LE(entry(50).description.size(), 255u);

  // There is no comma or line end to stop at, and the text gives no usable radio choice, so the
  // default radio is selected.
  load(std::string(3'000'000, 'x'));  // one endless item
  EXPECT_EQ(ctx.radio.address, 0x04);
}

}  // namespace
}  // namespace quillon
