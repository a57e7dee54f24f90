#include "search/search_progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/run_control.h"
#include "host/fake/fake_host.h"
#include "search/line_search.h"
#include "search/progress_policy.h"

namespace lodwen {
namespace {

using ::testing::ElementsAre;

const std::string kBatchDone =
    "\xe7\xb5\x90\xe6\x9e\x9c\xe3\x82\x92\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x83\xe3\x83\x97\xe3\x83"
    "\x9c\xe3\x83\xbc\xe3\x83\x89\xe3\x81\xab\xe6\xa0\xbc\xe7\xb4\x8d\xe3\x81\x97\xe3\x81\xbe\xe3"
    "\x81\x97\xe3\x81\x9f";

std::string Lines(std::size_t count, const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += line;
  return text;
}

// A host whose system names differ from the names the report may spell
// (the Windows host's stand-ins): the counted files must hand every name on
// as the host gives it, or the report's Unicode form loses the exact name.
class StandInNames final : public FileSystem {
 public:
  Bytes LookupEntryName(const Bytes& argument) override { return "stand-in:" + argument; }
  Bytes ExactEntryName(const Bytes& argument) const override { return "exact:" + argument; }
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override {
    return "load:" + argument + "|" + entryName;
  }
  std::unique_ptr<FileReader> Open(const Bytes&) override { return nullptr; }
};

TEST(ProgressFiles, HandsEveryNameOnAsTheHostGivesIt) {
  StandInNames names;
  SearchProgress progress(1);
  ProgressFiles files(names, progress);
  EXPECT_EQ(files.LookupEntryName("a?.txt"), "stand-in:a?.txt");
  EXPECT_EQ(files.ExactEntryName("a?.txt"), "exact:a?.txt");
  EXPECT_EQ(files.LoadPath("d\\a?.txt", "n"), "load:d\\a?.txt|n");
}

class ProgressRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.profile.files[world.start.settingsPath] =
        IniDocument("[main]\r\nkey=abc\r\nmoji=0\r\nline=0\r\ncmt=0\r\n");
    world.files.Add("C:\\d\\a.txt", Lines(40, "abc line\r\n"));
    world.files.Add("C:\\d\\b.txt", Lines(30, "no match\r\n"));
    world.files.Add("C:\\d\\c.txt", Lines(20, "x abc\r\n"));
    world.start.arguments = {"C:\\d\\a.txt", "C:\\d\\b.txt", "C:\\d\\c.txt"};
  }
  void Run() { MainForm(world.host(), world.held).FormCreate(); }
  fake::World world;
};

// Stopped anywhere, even before the first read or between two files, the
// run ends quietly: no report, no notice, no error box, the clipboard as it
// was, and the end asked for with the stopped status. The fake presses the
// button during the read after the one that passed the mark, and that read
// is the last one taken.
TEST_F(ProgressRunTest, AStoppedRunEndsQuietlyWithTheClipboardLeftAlone) {
  const std::uint64_t firstFile = 400;
  for (const std::uint64_t stopAt :
       {std::uint64_t{0}, std::uint64_t{100}, firstFile, firstFile + 150}) {
    SCOPED_TRACE(stopAt);
    world.screen.log.clear();
    world.screen.seen.clear();
    world.screen.stopAfterBytes = stopAt;
    Run();
    EXPECT_THAT(world.screen.log, ElementsAre("end stopped"));
    EXPECT_EQ(world.screen.clipboard, "(before)");
    ASSERT_EQ(world.screen.seen.size(), 1U);
    const auto& last = world.screen.seen.back();
    EXPECT_GE(last.bytesRead, stopAt);
    EXPECT_LE(last.bytesRead, stopAt + 2 * world.files.readSize);
  }
}

// A stop asked before the clipboard is touched wins, even when no read
// comes after it to throw (the last read already taken, the file's close
// slow on a share): the clipboard stays as it was, no notice, the stopped
// status. A stop asked once the clipboard has the report is too late, and
// the notice is then true.
TEST_F(ProgressRunTest, AStopAskedBeforeTheClipboardChangesWins) {
  const std::uint64_t total = 400 + 300 + 140;
  Run();
  const std::string report = world.screen.clipboard;  // as an unstopped run hands it over
  ASSERT_NE(report, "(before)");
  struct Row {
    const char* what;
    std::uint64_t stopAfterBytes;  // the fake's button, at a read
    int stopAtClose;               // at the n-th reader's close; 0 for none
    bool stopAtClipboard;
    std::vector<std::string> log;
  };
  const std::vector<Row> rows = {
      {"at the last file's final read", total, 0, false, {"end stopped"}},
      {"at the last file's close", UINT64_MAX, 3, false, {"end stopped"}},
      {"at the first file's close", UINT64_MAX, 1, false, {"end stopped"}},
      {"once the clipboard has the report",
       UINT64_MAX,
       0,
       true,
       {"clipboard:", "notice:" + kBatchDone, "end"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    world.screen.log.clear();
    world.screen.clipboard = "(before)";
    world.screen.stopAfterBytes = row.stopAfterBytes;
    int closes = 0;
    world.files.onClose = [&] {
      if (++closes == row.stopAtClose) world.screen.running->RequestStop();
    };
    // The run's progress outlives its search: the clipboard is set after it.
    SearchProgress* run = nullptr;
    world.files.onRead = [&] {
      run = world.screen.running;
      world.screen.FileRead();
    };
    world.screen.onClipboard = [&] {
      if (row.stopAtClipboard) run->RequestStop();
    };
    Run();
    std::vector<std::string> log = world.screen.log;
    // The report itself is pinned by the other tests; here only whether it came.
    for (std::string& entry : log) {
      if (entry.rfind("clipboard:", 0) == 0) entry = "clipboard:";
    }
    EXPECT_EQ(log, row.log);
    EXPECT_EQ(world.screen.clipboard, row.stopAtClipboard ? report : "(before)");
  }
}

// The counters at a run's end: every byte of every file read once, all the
// sizes known, the last file the one named last.
TEST_F(ProgressRunTest, AFinishedRunCountedEveryByteOfEveryFile) {
  Run();
  ASSERT_EQ(world.screen.log.size(), 3U);
  EXPECT_EQ(world.screen.log[1], "notice:" + kBatchDone);
  ASSERT_EQ(world.screen.seen.size(), 1U);
  const auto& end = world.screen.seen.back();
  const std::uint64_t total = 400 + 300 + 140;
  EXPECT_EQ(end.bytesRead, total);
  EXPECT_EQ(end.bytesKnown, total);
  EXPECT_EQ(end.filesSized, 3U);
  EXPECT_EQ(end.filesTotal, 3U);
  EXPECT_EQ(end.filesDone, 2U);  // the last one was being searched
  EXPECT_EQ(end.file, "C:\\d\\c.txt");
  EXPECT_DOUBLE_EQ(end.Fraction(), 1.0);
}

// A file searched again from its start (not UTF-8 after all) counts its
// bytes once: the first pass's reads are taken back.
TEST_F(ProgressRunTest, AFileReadAgainFromItsStartCountsItsBytesOnce) {
  const std::string kensaku = "\xe6\xa4\x9c\xe7\xb4\xa2";  // UTF-8
  const std::string kensaku932 = "\x8c\x9f\x8d\xf5";       // code page 932
  world.profile.files[world.start.settingsPath] =
      IniDocument("[main]\r\nkey=" + kensaku + "\r\nmoji=1\r\nline=0\r\ncmt=0\r\n");
  const std::string text = Lines(10, "x\r\n") + kensaku932 + "\r\n" + Lines(10, "y\r\n");
  world.files.contents.clear();
  world.files.Add("C:\\d\\s.txt", text);
  world.start.arguments = {"C:\\d\\s.txt"};
  MainForm(world.host(FileEncodings::kFollowed, TextEncoding::kUtf8), world.held).FormCreate();
  ASSERT_THAT(world.files.opened, ElementsAre("C:\\d\\s.txt", "C:\\d\\s.txt"));
  ASSERT_EQ(world.screen.seen.size(), 1U);
  EXPECT_EQ(world.screen.seen.back().bytesRead, text.size());
  EXPECT_EQ(world.screen.seen.back().filesSized, 1U);
  EXPECT_EQ(world.screen.log.back(), "end");
}

TEST(SearchProgressFraction, EstimatesTheFilesNotYetOpenedFromTheOnesThatWere) {
  struct Case {
    std::uint64_t read, known;
    std::size_t sized, total;
    double fraction;
  };
  const Case cases[] = {
      {0, 0, 0, 3, -1},         // nothing known yet
      {50, 100, 1, 1, 0.5},     // the only file, half read
      {150, 200, 2, 4, 0.375},  // two of four opened: the others taken as 100 each
      {500, 400, 2, 2, 1.0},    // a file that grew while read: never past the end
  };
  for (const Case& c : cases) {
    SearchProgress::Snapshot s;
    s.bytesRead = c.read;
    s.bytesKnown = c.known;
    s.filesSized = c.sized;
    s.filesTotal = c.total;
    EXPECT_DOUBLE_EQ(s.Fraction(), c.fraction) << c.read << "/" << c.known;
  }
}

// A large file in memory, readable at offsets from many threads, that asks
// for the stop once `stopAfter` bytes have been handed out; or, where
// another thread is to ask, holds every read that begins past that mark
// until it has.
class StoppingFile final : public FileReader {
 public:
  enum class Stop { kAsksItself, kWaitsForIt };
  StoppingFile(const std::string& text, SearchProgress& progress, std::uint64_t stopAfter,
               Stop stop = Stop::kAsksItself)
      : text_(text), progress_(progress), stopAfter_(stopAfter), stop_(stop) {}
  std::size_t Read(char*, std::size_t) override {
    ADD_FAILURE() << "a file searched in parts is read at offsets only";
    return 0;
  }
  std::uint64_t SizeForReadAt() override { return text_.size(); }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    if (offset >= text_.size()) return 0;
    if (stop_ == Stop::kWaitsForIt && handedOut.load() >= stopAfter_) {
      while (!progress_.StopRequested()) std::this_thread::yield();
    }
    const auto n = std::min<std::size_t>(capacity, text_.size() - static_cast<std::size_t>(offset));
    std::copy_n(text_.data() + offset, n, buffer);
    const bool passed = handedOut.fetch_add(n) + n >= stopAfter_;
    if (passed && stop_ == Stop::kAsksItself) progress_.RequestStop();
    return n;
  }
  std::atomic<std::uint64_t> handedOut{0};

 private:
  const std::string& text_;
  SearchProgress& progress_;
  std::uint64_t stopAfter_;
  Stop stop_;
};

class FinishSink final : public MatchSink {
 public:
  SinkReply OnMatch(std::uint64_t, std::string_view) override { return SinkReply::kContinue; }
  void Finish() override { finished = true; }
  bool finished = false;
};

// The test's file, lent to a reader that owns what it reads.
class Borrowed final : public FileReader {
 public:
  explicit Borrowed(FileReader& file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    return file_.Read(buffer, capacity);
  }
  std::uint64_t SizeForReadAt() override { return file_.SizeForReadAt(); }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    return file_.ReadAt(offset, buffer, capacity);
  }

 private:
  FileReader& file_;
};

// A stop in the middle of a file searched in parts ends every part at its
// next read: past the stop, each part reads at most one more buffer. The
// counters hold exactly what the file handed out.
TEST(SearchProgressStop, StopsEveryPartOfAFileSearchedInParts) {
  const std::string text = Lines((std::size_t{16} << 20) / 16, "0123456 abc xyz\n");
  constexpr std::size_t kBuffer = std::size_t{64} << 10;
  constexpr std::size_t kParts = 4;
  for (const std::uint64_t stopAfter : {std::uint64_t{1} << 20, std::uint64_t{6} << 20}) {
    SCOPED_TRACE(stopAfter);
    SearchProgress progress(1);
    StoppingFile file(text, progress, stopAfter);
    ProgressReader reader(std::make_unique<Borrowed>(file), progress);
    LineSearcher searcher(kBuffer, BestScanLevel(), SplitPolicy{kParts, 1 << 20, 1 << 20});
    FinishSink sink;
    const LineQuery query{.key = "abc"};
    EXPECT_THROW(searcher.Search(reader, query, sink), Cancelled);
    EXPECT_FALSE(sink.finished);
    // Every part's thread has ended by now, so nothing reads any more.
    const std::uint64_t read = file.handedOut.load();
    EXPECT_GE(read, stopAfter);
    EXPECT_LE(read, stopAfter + kParts * kBuffer);
    EXPECT_LT(read, text.size() / 2);
    EXPECT_EQ(progress.Take().bytesRead, read);
  }
}

// As the desktop programs run it: the window's thread reads the counters
// while the parts search, and asks for the stop from there once they pass a
// mark. The counters only grow, and every part ends at its next read.
TEST(SearchProgressStop, AStopAskedFromAnotherThreadEndsEveryPart) {
  const std::string text = Lines((std::size_t{16} << 20) / 16, "0123456 abc xyz\n");
  constexpr std::size_t kBuffer = std::size_t{64} << 10;
  constexpr std::size_t kParts = 4;
  constexpr std::uint64_t kMark = std::uint64_t{2} << 20;
  SearchProgress progress(1);
  StoppingFile file(text, progress, kMark, StoppingFile::Stop::kWaitsForIt);
  ProgressReader reader(std::make_unique<Borrowed>(file), progress);
  LineSearcher searcher(kBuffer, BestScanLevel(), SplitPolicy{kParts, 1 << 20, 1 << 20});
  FinishSink sink;
  std::atomic<bool> searching{true};
  bool grew = true;
  std::thread window([&] {
    std::uint64_t last = 0;
    while (searching.load()) {
      const std::uint64_t now = progress.Take().bytesRead;
      grew = grew && now >= last;
      last = now;
      if (now >= kMark) progress.RequestStop();
      std::this_thread::yield();
    }
  });
  EXPECT_THROW(searcher.Search(reader, LineQuery{.key = "abc"}, sink), Cancelled);
  searching = false;
  window.join();
  EXPECT_TRUE(grew);
  EXPECT_FALSE(sink.finished);
  const std::uint64_t read = file.handedOut.load();
  EXPECT_GE(read, kMark);
  EXPECT_LE(read, kMark + 2 * kParts * kBuffer);
  EXPECT_EQ(progress.Take().bytesRead, read);
}

// The count line both desktops show, in each host's encoding: the numbers
// as written in ASCII, which both encodings share, before the text.
TEST(ProgressPolicy, FilesDoneTextCountsInTheHostsEncoding) {
  const std::string utf8Rest =
      "\x20\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8c\xe6\xb8\x88\xe3"
      "\x81\xbf\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f";
  const std::string cp932Rest =
      "\x20\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8d\xcf\x82\xdd\x82\xdc\x82\xb5\x82"
      "\xbd";
  struct Row {
    const Texts& texts;
    std::size_t done, total;
    std::string expected;
  };
  const Row rows[] = {
      {Utf8Texts(), 0, 1, "0 / 1" + utf8Rest},
      {Utf8Texts(), 3, 10, "3 / 10" + utf8Rest},
      {Utf8Texts(), 4294967295u, 4294967296u, "4294967295 / 4294967296" + utf8Rest},
      {Cp932Texts(), 0, 1, "0 / 1" + cp932Rest},
      {Cp932Texts(), 3, 10, "3 / 10" + cp932Rest},
      {Cp932Texts(), 4294967295u, 4294967296u, "4294967295 / 4294967296" + cp932Rest},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FilesDoneText(row.texts, row.done, row.total), row.expected)
        << row.done << " / " << row.total;
  }
}

}  // namespace
}  // namespace lodwen
