#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "host/posix/descriptor.h"
#include "host/posix/file_saver.h"
#include "host/posix/iconv_converter.h"
#include "host/posix/ini_profile.h"
#include "host/posix/posix_files.h"
#include "search/line_search.h"
#include "search/report.h"
#include "settings/settings_file.h"
#include "settings_rows.h"
#include "temp_dir_fixture.h"
#include "tests/open_descriptors.h"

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
  SearchSettings held{.key = "KEY"};
  EXPECT_EQ(BuildReport(held, {Path("o*.txt")}, files, Utf8Texts().reportHeader, ReportEncodings{})
                .text.str(),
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
  const LineQuery query{.key = "KEY"};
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
  SaveSettings(path, {.key = "k", .moji = true, .cmt = true}, profile, Utf8Texts().cannotWrite);
  EXPECT_EQ(Read("cfg/lodwen.ini"), rows::SavedFile({.key = "k", .moji = true, .cmt = true}));
  EXPECT_EQ(LoadSettings(path, profile), (SearchSettings{.key = "k", .moji = true, .cmt = true}));

  Write("cfg/lodwen.ini", "; mine\n[other]\nkey=x\n\n[main]\nkey=old\nextra=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  SaveSettings(path, {.key = "new", .line = true}, profile, Utf8Texts().cannotWrite);
  EXPECT_EQ(Read("cfg/lodwen.ini"), "; mine\n[other]\nkey=x\n\n[main]\nkey=new\nextra=1\n" +
                                        rows::SavedFlagLines({.key = "new", .line = true}));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(LoadSettings(path, profile), (SearchSettings{.key = "new", .line = true}));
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

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Descriptor, ClosesOnceWhenItsLastOwnerGoesAndKeepsErrno) {
  std::optional<Pipe> pipe = MakePipe();
  ASSERT_TRUE(pipe);
  // Neither end may reach a program started meanwhile (a holder, say).
  for (const Descriptor* end : {&pipe->read, &pipe->write}) {
    EXPECT_NE(::fcntl(end->get(), F_GETFD) & FD_CLOEXEC, 0);
  }
  const int fd = pipe->read.get();
  {
    Descriptor moved = std::move(pipe->read);
    EXPECT_FALSE(pipe->read);
    Descriptor last;
    last = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(IsOpen(fd));
    // The reason of a failure being reported survives the clean-up.
    errno = ENOSPC;
    last.Reset();
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(IsOpen(fd));
  }
}

TEST(Descriptor, WriteAllDeliversMoreThanAPipeHoldsAndFailsWhenTheReaderIsGone) {
  const IgnoringSigpipe ignoring;
  std::optional<Pipe> pipe = MakePipe();
  ASSERT_TRUE(pipe);
  std::string bytes(3 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4099);
  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::read(pipe->read.get(), chunk, sizeof chunk);
      if (got <= 0) return;
      received.append(chunk, static_cast<std::size_t>(got));
    }
  });
  const bool written = WriteAll(pipe->write.get(), bytes);
  pipe->write.Reset();
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(received == bytes) << received.size() << " bytes of " << bytes.size();

  std::optional<Pipe> gone = MakePipe();
  ASSERT_TRUE(gone);
  gone->read.Reset();
  errno = 0;
  EXPECT_FALSE(WriteAll(gone->write.get(), "report"));
  EXPECT_EQ(errno, EPIPE);
}

// The readers of a whole stream, each through a pipe fed in small writes
// (so reads come back short) and through a file read from an offset: they
// append everything to what the buffer held, and a failure keeps errno and
// what was read before it.
TEST_F(PosixHostTest, ReadAllTakesEverythingToTheEndAfterWhatWasThere) {
  std::string bytes(3 * (1 << 20) + 12345, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 5003);
  Write("report", bytes);
  struct Case {
    const char* name;
    std::function<bool(int fd, std::string& into)> read;
    off_t from;         // where the file's bytes are read from
    bool leavesOffset;  // the file offset stays where it was
  };
  const Case cases[] = {
      {"string", [](int fd, std::string& into) { return ReadAll(fd, into); }, 0, false},
      {"buffer",
       [](int fd, std::string& into) {
         ByteBuffer buffer;
         buffer.append(into);
         const bool read = ReadAll(fd, buffer);
         into.assign(buffer.data(), buffer.size());
         return read;
       },
       0, false},
      {"at offset", [](int fd, std::string& into) { return ReadAllAt(fd, into, 70001); }, 70001,
       true},
  };
  for (const Case& c : cases) {
    if (!c.leavesOffset) {
      std::optional<Pipe> pipe = MakePipe();
      ASSERT_TRUE(pipe);
      std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size(); at += 40000) {
          if (!WriteAll(pipe->write.get(), std::string_view(bytes).substr(at, 40000))) break;
        }
        pipe->write.Reset();
      });
      std::string fromPipe = "kept|";
      EXPECT_TRUE(c.read(pipe->read.get(), fromPipe)) << c.name;
      writer.join();
      EXPECT_TRUE(fromPipe == "kept|" + bytes) << c.name << ": " << fromPipe.size() << " bytes";
    }

    const Descriptor file(::open(Path("report").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file);
    const off_t offset = c.leavesOffset ? 5 : c.from;
    ASSERT_EQ(::lseek(file.get(), offset, SEEK_SET), offset);
    std::string fromFile = "kept|";
    EXPECT_TRUE(c.read(file.get(), fromFile)) << c.name;
    EXPECT_TRUE(fromFile == "kept|" + bytes.substr(static_cast<std::size_t>(c.from))) << c.name;
    if (c.leavesOffset) {
      EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), offset) << c.name;
    }

    const Descriptor directory(::open(Path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory);
    std::string fromDirectory = "kept|";
    errno = 0;
    EXPECT_FALSE(c.read(directory.get(), fromDirectory)) << c.name;
    EXPECT_EQ(errno, EISDIR) << c.name;
    EXPECT_EQ(fromDirectory, "kept|") << c.name;
  }
}

// A process that goes on after its run keeps nothing of its caller's
// terminal or output: what it writes then reaches nobody.
TEST(Descriptor, SilencedStandardStreamsLeadToTheNullDevice) {
  std::optional<Pipe> output = MakePipe();
  ASSERT_TRUE(output);
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(output->write.get(), 1);
    ::dup2(output->write.get(), 2);
    SilenceStandardStreams();
    bool silenced = true;
    for (const int fd : {0, 1, 2}) {
      struct stat info {};
      silenced = silenced && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                 info.st_rdev == null.st_rdev;
    }
    const bool written = WriteAll(1, "out") && WriteAll(2, "err");
    std::_Exit(silenced && written ? 0 : 1);
  }
  output->write.Reset();
  std::string reached;
  EXPECT_TRUE(ReadAll(output->read.get(), reached));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(reached, "");
}

TEST_F(PosixHostTest, SavesLeaveNoDescriptorAndNoTemporaryFileBehind) {
  Write("blocked", "a file where a directory should be");
  fs::create_directory(Path("dir.ini"));
  struct Case {
    std::string path;
    bool saves;
  };
  const Case cases[] = {
      {Path("new.ini"), true},              // made afresh
      {Path("new.ini"), true},              // replaced
      {Path("dir.ini"), false},             // the rename over a directory fails
      {Path("blocked/lodwen.ini"), false},  // its directory cannot be made
  };
  for (const Case& c : cases) {
    const std::set<int> before = OpenDescriptors();
    try {
      SaveFileWhole(c.path, "[main]\r\nkey=x\r\n");
      EXPECT_TRUE(c.saves) << c.path;
    } catch (const Error& error) {
      EXPECT_FALSE(c.saves) << c.path << ": " << error.what();
      EXPECT_EQ(std::string(error.what()).rfind(c.path + ": ", 0), 0u) << error.what();
    }
    EXPECT_EQ(OpenDescriptors(), before) << c.path;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"blocked", "dir.ini", "new.ini"})) << c.path;
  }
  EXPECT_EQ(Read("new.ini"), "[main]\r\nkey=x\r\n");
  EXPECT_TRUE(fs::is_empty(Path("dir.ini")));
}

// A C library without a converter for a pair (no CP932 module): iconv_open
// is refused for CP932 while `refuseCp932` is set, as such a system would.
std::atomic<bool> refuseCp932{false};

}  // namespace
}  // namespace lodwen

extern "C" iconv_t iconv_open(const char* to, const char* from) {
  if (lodwen::refuseCp932 &&
      (std::string_view(to) == "CP932" || std::string_view(from) == "CP932")) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  using Open = iconv_t (*)(const char*, const char*);
  static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "iconv_open"));
  return real(to, from);
}

namespace lodwen {
namespace {

TEST(IconvConverter, ASystemWithoutTheConverterIsToldInTheProgramsWords) {
  IconvConverter converter;
  Bytes out = "kept";
  refuseCp932 = true;
  try {
    converter.Convert("\x93\xfa", TextEncoding::kCp932, TextEncoding::kUtf8, out);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              WithArgument(Utf8Texts().cannotConvertText, "CP932 -> UTF-8"));
  }
  refuseCp932 = false;
  EXPECT_EQ(out, "kept");
  // The pair is tried again once the system has it.
  ASSERT_TRUE(converter.Convert("\x93\xfa", TextEncoding::kCp932, TextEncoding::kUtf8, out));
  EXPECT_EQ(out, "kept\xe6\x97\xa5");
}

}  // namespace
}  // namespace lodwen
