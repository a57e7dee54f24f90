/*
 * Checks the settings file's reading, writing and placement against fixed bytes.
 * ParseProfileInteger turns profile text into an optional 32-bit number, and LoadSettings builds
 * SearchSettings from it, using defaults where a value is missing or unparsable. SaveSettings
 * writes the keyword and then each flag through a profile store, stopping at the first failure,
 * and flushes last. kSavedBytes is run through the in-memory fake store, through the POSIX
 * IniProfileStore and through the rows' helpers, so all three are held to the same bytes.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "host/fake/fake_host.h"
#include "host/posix/ini_profile.h"
#include "settings_rows.h"
#include "temp_dir_fixture.h"

namespace lodwen {
namespace {

TEST(ParseProfileInteger, FollowsTheNumberRules) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;
  };
  // Leading blanks are allowed but trailing ones and tabs are not, and values that do not fit in
  // 32 bits give nullopt; for example, 0xFFFFFFFF wraps to -1 while 0x100000000 is refused. The $,
  // x and X prefixes read hexadecimal, so "$10" gives 16.
  const Case cases[] = {
      {"", std::nullopt},
      {"0", 0},
      {"1", 1},
      {"2", 2},
      {"-1", -1},
      {"+7", 7},
      {"  12", 12},
      {"12 ", std::nullopt},
      {"\t1", std::nullopt},
      {"yes", std::nullopt},
      {"0x1", 1},
      {"0X1F", 31},
      {"0x", std::nullopt},
      {"0xg", std::nullopt},
      {"0x-1", std::nullopt},
      {"0xFFFFFFFF", -1},
      {"0x100000000", std::nullopt},
      {"$10", 16},
      {"x10", 16},
      {"X10", 16},
      {"-$10", -16},
      {" 0x10", 16},
      {"-0x10", -16},
      {"$", std::nullopt},
      {"-", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", std::nullopt},
      {"007", 7},
      {"1.0", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseProfileInteger(c.text), c.value) << c.text;
}

TEST(LoadSettings, TakesDefaultsAndFlagRules) {
  fake::World world;
  // With no file in the fake store, every field keeps its default.
  EXPECT_EQ(LoadSettings("C:\\x\\lodwen.ini", world.profile), SearchSettings{});

  world.profile.files["C:\\x\\lodwen.ini"] =
      IniDocument("[main]\r\nkey=abc\r\nmoji=yes\r\nline=-1\r\ncmt=0x1\r\n");
  EXPECT_EQ(LoadSettings("C:\\x\\lodwen.ini", world.profile),
            (SearchSettings{.key = "abc", .line = true, .cmt = true}));

  world.profile.files["C:\\x\\lodwen.ini"] =
      IniDocument("[main]\r\nmoji=2\r\nline=\r\ncmt=4294967296\r\n");
  EXPECT_EQ(LoadSettings("C:\\x\\lodwen.ini", world.profile),
            (SearchSettings{.key = "", .moji = true}));
}

TEST(LoadSettings, CutsALongKeyToWhatTheBufferHolds) {
  fake::World world;
  const std::string key(5000, 'k');
  world.profile.files["p"] = IniDocument("[main]\r\nkey=" + key + "\r\n");
  // Of the 5000 characters, only the first 2047 are kept.
  EXPECT_EQ(LoadSettings("p", world.profile).key, key.substr(0, 2047));
}

TEST(SaveSettings, WritesTheFourKeysInOrderThenFlushes) {
  fake::World world;
  SaveSettings("C:\\x\\lodwen.ini", {.key = "k y", .moji = true, .cmt = true}, world.profile,
               world.texts.cannotWrite);
  // The log shows the order: key, then the three flags, then a single flush of that path.
  EXPECT_EQ(world.profile.log, (std::vector<std::string>{"key=k y", "moji=1", "line=0", "cmt=1",
                                                         "flush:C:\\x\\lodwen.ini"}));
  EXPECT_EQ(world.profile.files["C:\\x\\lodwen.ini"].bytes(),
            "[main]\r\nkey=k y\r\nmoji=1\r\nline=0\r\ncmt=1\r\n");
}

// The saved file's bytes, written out by hand: the one place the unit tests
// spell the settings file's keys, their order and how each value is written.
// The other tests take these lines from the settings' rows
// (settings_rows.h), which are held to these bytes below.
struct SavedBytes {
  const char* what;
  std::optional<std::string> before;  // the file before the save; none: no file
  SearchSettings settings;
  std::string bytes;
};
// Each row is one save: the file before it, the settings, and the exact bytes after it. The last
// row keeps the file's LF lines and unknown keys, and appends only the missing keys, each with CR
// LF.
const SavedBytes kSavedBytes[] = {
    {"the defaults, no file before",
     std::nullopt,
     {},
     "[main]\r\nkey=\r\nmoji=0\r\nline=0\r\ncmt=0\r\n"},
    {"case alone",
     std::nullopt,
     {.key = "k", .moji = true},
     "[main]\r\nkey=k\r\nmoji=1\r\nline=0\r\ncmt=0\r\n"},
    {"counting alone",
     std::nullopt,
     {.key = "k", .line = true},
     "[main]\r\nkey=k\r\nmoji=0\r\nline=1\r\ncmt=0\r\n"},
    {"comments alone",
     std::nullopt,
     {.key = "k", .cmt = true},
     "[main]\r\nkey=k\r\nmoji=0\r\nline=0\r\ncmt=1\r\n"},
    {"everything on, a key with blanks and Japanese",
     std::nullopt,
     {.key = " k y \xe6\x97\xa5\xe6\x9c\xac", .moji = true, .line = true, .cmt = true},
     "[main]\r\nkey= k y \xe6\x97\xa5\xe6\x9c\xac\r\nmoji=1\r\nline=1\r\ncmt=1\r\n"},
    {"over every key, after another section",
     "[other]\r\nx=1\r\n[main]\r\nkey=old\r\nmoji=0\r\nline=1\r\ncmt=0\r\n",
     {.key = "new key", .moji = true, .cmt = true},
     "[other]\r\nx=1\r\n[main]\r\nkey=new key\r\nmoji=1\r\nline=0\r\ncmt=1\r\n"},
    {"into LF lines with a key of the user's, the missing keys added",
     "; mine\n[other]\nkey=x\n\n[main]\nkey=old\nextra=1\n",
     {.key = "new", .line = true},
     "; mine\n[other]\nkey=x\n\n[main]\nkey=new\nextra=1\nmoji=0\r\nline=1\r\ncmt=0\r\n"},
};

TEST(SaveSettings, WritesTheseBytesThroughTheInMemoryStore) {
  for (const SavedBytes& row : kSavedBytes) {
    SCOPED_TRACE(row.what);
    fake::World world;
    // A row without `before` leaves the fresh World with no file at "p".
    if (row.before) world.profile.files["p"] = IniDocument(*row.before);
    SaveSettings("p", row.settings, world.profile, world.texts.cannotWrite);
    EXPECT_EQ(world.profile.files["p"].bytes(), row.bytes);
  }
}

class SavedFileTest : public TempDirTest {
 protected:
  // The prefix names the temporary directory that the fixture makes for these tests.
  SavedFileTest() : TempDirTest("lodwen-saved-file-test-") {}
};

TEST_F(SavedFileTest, WritesTheseBytesThroughThePosixStore) {
  for (const SavedBytes& row : kSavedBytes) {
    SCOPED_TRACE(row.what);
    // The previous row's file is removed so that a row without `before` starts with no file.
    std::filesystem::remove(Path("lodwen.ini"));
    if (row.before) Write("lodwen.ini", *row.before);
    IniProfileStore profile;
    SaveSettings(Path("lodwen.ini"), row.settings, profile, Utf8Texts().cannotWrite);
    EXPECT_EQ(Read("lodwen.ini"), row.bytes);
  }
}

// What the other tests expect a save to write is taken from the rows.
TEST(SaveSettings, TheRowsGiveTheseLines) {
  for (const SavedBytes& row : kSavedBytes) {
    SCOPED_TRACE(row.what);
    // SavedFile describes only a file made from nothing, so only rows without an earlier file can
    // be compared with it whole.
    if (!row.before) {
      EXPECT_EQ(rows::SavedFile(row.settings), row.bytes);
    }
    // Whatever the file held before, every row ends with the three flag lines.
    EXPECT_TRUE(row.bytes.ends_with(rows::SavedFlagLines(row.settings)));
  }
}

// The store is handed the key already cut: the Windows profile functions
// write whatever they are given, line breaks included.
TEST(SaveSettings, HandsTheStoreTheKeyCutAtItsFirstLineBreakOrNul) {
  // Each pair gives a key and what the store receives: the text up to the first CR, LF or NUL.
  // Tabs and blanks stay.
  const std::pair<std::string, std::string> cases[] = {
      {"abc\r\nmoji=1\r\n[evil]", "abc"},  {"abc\nline=1", "abc"}, {"abc\rcmt=1", "abc"},
      {std::string("ab\0c\r\n", 6), "ab"}, {"\r\nmoji=1", ""},     {"a b\tc", "a b\tc"},
  };
  for (const auto& [key, written] : cases) {
    fake::World world;
    SaveSettings("p", {.key = key}, world.profile, world.texts.cannotWrite);
    // The first log entry is the keyword's line, written before any flag.
    EXPECT_EQ(world.profile.log.at(0), "key=" + written) << key;
  }
}

TEST(SaveSettings, StopsAtTheFirstKeyThatCannotBeWritten) {
  fake::World world;
  // The fake store refuses the "line" key, the third key written.
  world.profile.failAtKey = "line";
  try {
    SaveSettings("C:\\x\\lodwen.ini", {.key = "k", .moji = true, .line = true, .cmt = true},
                 world.profile, world.texts.cannotWrite);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "C:\\x\\lodwen.ini \xe3\x81\xab\xe6\x9b\xb8\xe3\x81\x8d\xe8\xbe\xbc\xe3\x82\x81"
              "\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93");
  }
  // Only the keys before the failing one reach the store, and no flush is logged.
  EXPECT_EQ(world.profile.log, (std::vector<std::string>{"key=k", "moji=1"}));
}

TEST(SettingsPathBeside, FollowsTheExecutableNotItsName) {
  EXPECT_EQ(SettingsPathBeside("C:\\Tools\\LODWEN2.EXE", "\\:", IsCp932LeadByte),
            "C:\\Tools\\lodwen.ini");
  // Here the drive's colon serves as the separator, so the name goes right after it.
  EXPECT_EQ(SettingsPathBeside("C:x.exe", "\\:", IsCp932LeadByte), "C:lodwen.ini");
  // Read with the CP932 lead-byte test, this name has no separator, so the result is the bare file
  // name.
  EXPECT_EQ(SettingsPathBeside("\x95\x5c.exe", "\\:", IsCp932LeadByte), "lodwen.ini");
  // On POSIX only "/" separates, and the executable's name here has no extension, so ".ini" is
  // simply appended.
  EXPECT_EQ(SettingsPathBeside("/opt/lodwen/bin/lodwen", "/", NoLeadBytes),
            "/opt/lodwen/bin/lodwen.ini");
}

}  // namespace
}  // namespace lodwen
