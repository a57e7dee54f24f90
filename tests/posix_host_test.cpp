#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/posix/ini_profile.h"
#include "host/posix/posix_files.h"
#include "search/line_search.h"
#include "search/report.h"
#include "settings/settings_file.h"
#include "temp_dir_fixture.h"

namespace lodwen {
namespace {

namespace fs = std::filesystem;

class PosixHostTest : public TempDirTest {
 protected:
  PosixHostTest() : TempDirTest("lodwen-test-") {}
  std::string OpenError(const std::string& path) const {
    return WithArgument(Utf8Texts().cannotOpenFile, path);
  }

  PosixFileSystem files{Utf8Texts()};
};

TEST_F(PosixHostTest, LooksUpEntriesAndPatterns) {
  Write("b.txt", "");
  Write("a b.txt", "");
  Write(".hidden.txt", "");
  fs::create_directory(Path("sub"));
  EXPECT_EQ(files.LookupEntryName(Path("b.txt")), "b.txt");
  EXPECT_EQ(files.LookupEntryName(Path("sub")), "sub");
  // The first match in byte order; hidden entries count like any other.
  EXPECT_EQ(files.LookupEntryName(Path("*.txt")), ".hidden.txt");
  EXPECT_EQ(files.LookupEntryName(Path("[ab].txt")), "b.txt");
  EXPECT_EQ(files.LookupEntryName(Path("a?b.txt")), "a b.txt");
  for (const std::string& argument : {Path("none.txt"), Path("*.none"), std::string()}) {
    try {
      files.LookupEntryName(argument);
      FAIL() << argument;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), OpenError(argument));
    }
  }
}

TEST_F(PosixHostTest, OpensOnlyRegularFilesAndNeverBlocks) {
  fs::create_directory(Path("dir"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink(Path("gone"), Path("dangling"));
  for (const std::string& path : {Path("dir"), Path("fifo"), Path("dangling"), Path("missing"),
                                  std::string("/dev/zero"), std::string("/dev/null")}) {
    try {
      files.Open(path);
      FAIL() << path;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), OpenError(path));
    }
  }
}

TEST_F(PosixHostTest, SearchesFilesThroughTheRealHost) {
  Write("one.txt", "x key\r\nno\r\n");
  SearchSettings held{"KEY", false, false, false};
  EXPECT_EQ(BuildReport(held, {Path("o*.txt")}, files, Utf8Texts().reportHeader, ReportEncodings{})
                .bytes.str(),
            std::string(Utf8Texts().reportHeader) + "KEY\r\none.txt\t1\tx key\r\n");
}

// Reads at offsets leave the reader's own place alone, so a large file can
// be read in parts by several threads at once.
TEST_F(PosixHostTest, ReadsAtOffsetsForASearchInParts) {
  std::string text;
  for (int i = 0; i < 30000; ++i) {
    text += i % 7 == 0 ? "  a key line " : "another line ";
    text += std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
  }
  Write("big.txt", text);
  const auto reader = files.Open(Path("big.txt"));
  EXPECT_EQ(reader->SizeForReadAt(), text.size());
  char bytes[8];
  ASSERT_EQ(reader->ReadAt(100, bytes, sizeof bytes), sizeof bytes);
  EXPECT_EQ(std::string(bytes, sizeof bytes), text.substr(100, sizeof bytes));
  EXPECT_EQ(reader->ReadAt(text.size(), bytes, sizeof bytes), 0u);
  ASSERT_EQ(reader->Read(bytes, sizeof bytes), sizeof bytes);
  EXPECT_EQ(std::string(bytes, sizeof bytes), text.substr(0, sizeof bytes));

  struct Listing final : MatchSink {
    SinkReply OnMatch(std::uint64_t lineNumber, std::string_view line) override {
      out += std::to_string(lineNumber) + ":" + std::string(line) + "\n";
      return SinkReply::kContinue;
    }
    std::string out;
  };
  const LineQuery query{"KEY", false, false};
  Listing whole, inParts;
  LineSearcher(LineSearcher::kDefaultBufferSize, BestScanLevel(), {})
      .Search(*files.Open(Path("big.txt")), query, whole);
  LineSearcher(LineSearcher::kDefaultBufferSize, BestScanLevel(), {3, 1000, 1 << 20})
      .Search(*files.Open(Path("big.txt")), query, inParts);
  EXPECT_EQ(inParts.out, whole.out);
  EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 30000 / 7 + 1);
  EXPECT_NE(whole.out.find("29996:a key line 29995\n"), std::string::npos);
}

TEST_F(PosixHostTest, SavesWholeFilesAtomicallyAndKeepsTheRest) {
  IniProfileStore profile;
  const std::string path = Path("cfg/lodwen.ini");  // the directory is made on save
  SaveSettings(path, {"k", true, false, true}, profile, Utf8Texts().cannotWrite);
  EXPECT_EQ(Read("cfg/lodwen.ini"), "[main]\r\nkey=k\r\nmoji=1\r\nline=0\r\ncmt=1\r\n");
  EXPECT_EQ(LoadSettings(path, profile), (SearchSettings{"k", true, false, true}));

  Write("cfg/lodwen.ini", "; mine\n[other]\nkey=x\n\n[main]\nkey=old\nextra=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  SaveSettings(path, {"new", false, true, false}, profile, Utf8Texts().cannotWrite);
  EXPECT_EQ(Read("cfg/lodwen.ini"),
            "; mine\n[other]\nkey=x\n\n[main]\nkey=new\nextra=1\nmoji=0\r\nline=1\r\ncmt=0\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(LoadSettings(path, profile), (SearchSettings{"new", false, true, false}));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("cfg")), fs::directory_iterator()), 1);
}

TEST_F(PosixHostTest, AFailedSaveNamesThePathAndLeavesTheOldFile) {
  IniProfileStore profile;
  const std::string expected = WithArgument(Utf8Texts().cannotWrite, Path("lodwen.ini"));
  // The settings file replaced by a directory.
  fs::create_directory(Path("lodwen.ini"));
  try {
    SaveSettings(Path("lodwen.ini"), {}, profile, Utf8Texts().cannotWrite);
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), expected);
  }
  EXPECT_TRUE(fs::is_directory(Path("lodwen.ini")));
  fs::remove(Path("lodwen.ini"));

  // A file that cannot be written in a directory that cannot be written
  // (root may write anyway, so only check what can be checked as this user).
  Write("lodwen.ini", "[main]\r\nkey=old\r\n");
  fs::permissions(Path("lodwen.ini"), fs::perms::owner_read);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(dir.c_str(), W_OK) != 0) {
    EXPECT_THROW(SaveSettings(Path("lodwen.ini"), {}, profile, Utf8Texts().cannotWrite), Error);
    EXPECT_EQ(Read("lodwen.ini"), "[main]\r\nkey=old\r\n");
  }
}

TEST_F(PosixHostTest, ReadingSettingsNeverFails) {
  IniProfileStore profile;
  fs::create_directory(Path("dir.ini"));
  ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);
  for (const char* name : {"missing.ini", "dir.ini", "fifo.ini"}) {
    EXPECT_EQ(LoadSettings(Path(name), profile), SearchSettings{}) << name;
  }
}

}  // namespace
}  // namespace lodwen
