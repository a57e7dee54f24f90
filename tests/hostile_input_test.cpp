// Hostile inputs that are best met below the command line: a file that
// vanishes between its lookup and its read, a disk that refuses the settings
// file's bytes, settings files that no program would write, and command
// lines of ten thousand arguments. The rest of the hostile-input table runs
// against lodwen-report (tests/hostile/cases.txt).
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/command_line.h"
#include "host/fake/fake_host.h"
#include "host/posix/ini_profile.h"
#include "host/posix/posix_files.h"
#include "search/report.h"
#include "settings/settings_file.h"
#include "temp_dir_fixture.h"

namespace lodwen {
namespace {

namespace fs = std::filesystem;

class HostileInputTest : public TempDirTest {
 protected:
  HostileInputTest() : TempDirTest("lodwen-hostile-") {}
};

// Looks an entry up on the real host, then lets it vanish before it is read.
class VanishingFiles final : public FileSystem {
 public:
  explicit VanishingFiles(const Texts& texts) : inner_(texts) {}
  Bytes LookupEntryName(const Bytes& argument) override {
    Bytes name = inner_.LookupEntryName(argument);
    if (argument == vanishing) fs::remove(argument);
    return name;
  }
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override {
    return inner_.LoadPath(argument, entryName);
  }
  std::unique_ptr<FileReader> Open(const Bytes& loadPath) override { return inner_.Open(loadPath); }
  std::string vanishing;

 private:
  PosixFileSystem inner_;
};

TEST_F(HostileInputTest, AFileThatVanishesAfterItsLookupEndsTheRunWithTheOpenError) {
  Write("first.txt", "a key\n");
  Write("gone.txt", "key\n");
  VanishingFiles files(Utf8Texts());
  files.vanishing = Path("gone.txt");
  SearchSettings held{.key = "key"};
  try {
    BuildReport(held, {Path("first.txt"), Path("gone.txt")}, files, Utf8Texts().reportHeader,
                ReportEncodings{});
    FAIL() << "a report from a run with a vanished file";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              WithArgument(Utf8Texts().cannotOpenFile, Path("gone.txt")));
  }
  EXPECT_EQ(held.key, "KEY");  // the first file was read: the held key stays folded
}

TEST(HostileInput, AnEntryWithoutContentsOnTheFakeHostGivesTheOpenError) {
  fake::World world;
  world.files.entries["C:\\d\\a*.txt"] = "ABC.txt";  // listed, then gone before the read
  SearchSettings held{.key = "x", .moji = true};
  try {
    BuildReport(held, {"C:\\d\\a*.txt"}, world.files, world.texts.reportHeader, ReportEncodings{});
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              WithArgument(world.texts.cannotOpenFile, "C:\\d\\ABC.txt"));
  }
}

// The file-size limit refuses bytes exactly as a full disk does, and needs
// no mount: the save must fail and leave the old file and nothing else.
TEST_F(HostileInputTest, ASaveThatTheDiskRefusesLeavesTheOldFileAlone) {
  const std::string old = "[other]\r\nx=1\r\n[main]\r\nkey=old\r\nmoji=1\r\n";
  Write("lodwen.ini", old);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = old.size();  // the new file, with its longer key, cannot fit
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    IniProfileStore profile;
    SaveSettings(Path("lodwen.ini"), {.key = "a longer key", .line = true}, profile,
                 Utf8Texts().cannotWrite);
  } catch (const Error& error) {
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(message, WithArgument(Utf8Texts().cannotWrite, Path("lodwen.ini")));
  EXPECT_EQ(Read("lodwen.ini"), old);
  EXPECT_THAT(Entries(), ::testing::ElementsAre("lodwen.ini"));  // no temporary left
}

TEST_F(HostileInputTest, SettingsFilesNoProgramWouldWriteStillLoad) {
  std::mt19937 random(6);
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  std::erase(garbage, '[');  // so that no section can begin in it
  struct Case {
    const char* what;
    std::string file;
    SearchSettings expected;
  };
  const Case cases[] = {
      {"binary garbage", garbage, {}},
      {"garbage before the section",
       garbage + "\n[main]\nkey=k\nline=1\n",
       {.key = "k", .line = true}},
      {"NUL bytes around the section", std::string("\0\0\n[main]\0\nkey=k\r\n\0", 20), {"k"}},
      {"a megabyte line with no end", std::string(1 << 20, 'x'), {}},
      {"flags quoted, spaced and cased",
       "[Main]\r\n MOJI = \"1\" \r\nLine='0x1'\r\ncmt= yes\r\n",
       {.key = "", .moji = true, .line = true}},
      {"a key of blanks only", "[main]\r\nkey=   \t \r\n", {}},
      {"a key of 5000 bytes",
       "[main]\r\nkey=" + std::string(5000, 'k') + "\r\ncmt=1",
       {.key = std::string(2047, 'k'), .cmt = true}},
  };
  for (const auto& c : cases) {
    Write("lodwen.ini", c.file);
    IniProfileStore profile;
    EXPECT_EQ(LoadSettings(Path("lodwen.ini"), profile), c.expected) << c.what;
  }
}

TEST(HostileInput, TenThousandArgumentsOnOneCommandLine) {
  std::string line = "\"C:\\Program Files\\lodwen.exe\"";
  std::vector<std::string> expected;
  for (int i = 0; i < 10000; ++i) {
    expected.push_back("C:\\My Files\\\x95\x5c" + std::to_string(i) + ".txt");
    line += (i % 2 ? " \"" : "\t\"") + expected.back() + "\"";
  }
  EXPECT_EQ(CommandLineArguments(line, IsCp932LeadByte), expected);
}

}  // namespace
}  // namespace lodwen
