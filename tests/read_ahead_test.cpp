#include "search/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/posix/iconv_converter.h"
#include "search/report.h"
#include "search/search_progress.h"

namespace lodwen {
namespace {

using namespace std::chrono_literals;

// Where a file of the slow file system fails.
enum class Fault { kNone, kLookup, kOpen, kRead };

// A file server in memory: every lookup, open and read answers after a set
// delay, from any thread, and a chosen file fails at a chosen step. Its
// names are stand-ins with an exact form kept per argument, as the Windows
// host keeps them, so a name mixed up between files shows in the report.
class SlowFiles final : public FileSystem {
 public:
  struct File {
    std::string bytes;
    Fault fault = Fault::kNone;
    std::size_t failAt = 0;  // a failing read's offset
  };

  std::chrono::microseconds delay{0};
  std::size_t readSize = 1500;        // bytes a read gives at most
  std::map<std::string, File> files;  // argument -> file; set before a run
  std::atomic<int> openReaders{0};
  std::atomic<int> callsAfterStop{0};
  const SearchProgress* watched = nullptr;  // its stop counts the calls after it
  std::function<void()> onRead;
  std::function<void(const std::string& argument)> onOpen;

  Bytes LookupEntryName(const Bytes& argument) override {
    Wait();
    const File& file = files.at(argument);
    if (file.fault == Fault::kLookup) Fail("cannot find " + argument);
    const std::lock_guard lock(mutex_);
    found_[argument] = "found:" + argument;
    return "stand-in " + argument;
  }
  Bytes ExactEntryName(const Bytes& argument) const override {
    const std::lock_guard lock(mutex_);
    const auto it = found_.find(argument);
    return it == found_.end() ? Bytes() : "exact \xc3\xa9 " + it->second;
  }
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override {
    return argument + "|" + entryName;
  }
  std::unique_ptr<FileReader> Open(const Bytes& loadPath) override {
    Wait();
    const std::string argument = loadPath.substr(0, loadPath.find('|'));
    const File& file = files.at(argument);
    if (onOpen) onOpen(argument);
    if (file.fault == Fault::kOpen) Fail("cannot open " + loadPath);
    return std::make_unique<Reader>(*this, file, loadPath);
  }
  bool ServesManyThreads() const override { return true; }

  // What the last failure noted for the error box, as the Windows host
  // notes a name that only the box shows whole.
  std::string Noted() const {
    const std::lock_guard lock(mutex_);
    return noted_;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) {
    if (!FetchingAhead()) {
      const std::lock_guard lock(mutex_);
      noted_ = message;
    }
    throw Error(message);
  }

  class Reader final : public FileReader {
   public:
    Reader(SlowFiles& system, const File& file, std::string path)
        : system_(system), file_(file), path_(std::move(path)) {
      ++system_.openReaders;
    }
    ~Reader() override { --system_.openReaders; }
    std::size_t Read(char* buffer, std::size_t capacity) override {
      system_.Wait();
      if (system_.onRead) system_.onRead();
      std::size_t n = std::min({capacity, system_.readSize, file_.bytes.size() - at_});
      if (file_.fault == Fault::kRead && at_ + n > file_.failAt) {
        system_.Fail("cannot read " + path_);
      }
      file_.bytes.copy(buffer, n, at_);
      at_ += n;
      return n;
    }

   private:
    SlowFiles& system_;
    const File& file_;
    std::string path_;
    std::size_t at_ = 0;
  };

  void Wait() {
    if (watched != nullptr && watched->StopRequested()) ++callsAfterStop;
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
  }

  mutable std::mutex mutex_;
  std::map<Bytes, Bytes> found_;
  std::string noted_;
};

std::string Text(std::size_t size, std::size_t seed) {
  std::string text;
  for (std::size_t line = 0; text.size() < size; ++line) {
    text += (line + seed) % 7 == 0 ? "a line with the key\r\n" : "an ordinary line of text\r\n";
  }
  text.resize(size);
  return text;
}

// A batch whose sizes cross the head read ahead (4 KiB below) and a read.
std::vector<Bytes> MakeBatch(SlowFiles& system, std::size_t count) {
  const std::size_t sizes[] = {0, 90, 1500, 4096, 5000, 70000};
  std::vector<Bytes> arguments;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string argument = "f" + std::to_string(i) + ".txt";
    system.files[argument].bytes = Text(sizes[i % std::size(sizes)], i);
    arguments.push_back(argument);
  }
  return arguments;
}

ReadAheadLimits Eager() {
  return {.threads = 4,
          .files = 8,
          .headBytes = 4096,
          .slowFilesToStart = 1,
          .slowFileMicroseconds = 0};
}

// The report's text and Unicode form, or the error the batch stopped with.
struct Outcome {
  std::string text;
  std::string utf16;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "error \"" << outcome.error << "\", text of " << outcome.text.size() << " bytes: \""
       << outcome.text.substr(0, 200) << "\"";
}

Outcome RunBatch(FileSystem& files, const std::vector<Bytes>& arguments, FileEncodings treatment) {
  IconvConverter converter;
  SearchSettings settings{.key = "key"};
  const TextEncoding own =
      treatment == FileEncodings::kNoted ? TextEncoding::kCp932 : TextEncoding::kUtf8;
  Outcome out;
  try {
    const Report report =
        BuildReport(settings, arguments, files, "header", {treatment, own, &converter});
    out.text = report.text.str();
    if (report.utf16) out.utf16 = report.utf16->str();
  } catch (const Error& error) {
    out.error = error.what();
  }
  return out;
}

struct FaultAt {
  std::size_t file;
  Fault fault;
  std::size_t offset = 0;
};

TEST(ReadAhead, GivesThePlainRunsReportOrFirstError) {
  const struct {
    const char* what;
    std::vector<FaultAt> faults;
  } cases[] = {
      {"no fault", {}},
      {"a lookup fails", {{9, Fault::kLookup}}},
      {"an open fails", {{9, Fault::kOpen}}},
      {"a read fails within the head", {{10, Fault::kRead, 100}}},
      {"a read fails past the head", {{11, Fault::kRead, 9000}}},
      {"the first file fails", {{0, Fault::kOpen}}},
      {"an earlier fault wins over later ones fetched first",
       {{4, Fault::kRead, 4500}, {5, Fault::kLookup}, {6, Fault::kOpen}}},
      {"the last file fails", {{29, Fault::kLookup}}},
      {"two failing files fetched together", {{4, Fault::kOpen}, {5, Fault::kOpen}}},
      {"a read fails, then a later open", {{4, Fault::kRead, 100}, {5, Fault::kOpen}}},
  };
  for (const FileEncodings treatment :
       {FileEncodings::kIgnored, FileEncodings::kNoted, FileEncodings::kFollowed}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      SlowFiles system;
      const std::vector<Bytes> arguments = MakeBatch(system, 30);
      for (const FaultAt& fault : c.faults) {
        SlowFiles::File& file = system.files.at(arguments[fault.file]);
        file.fault = fault.fault;
        file.failAt = fault.offset;
      }
      const Outcome plain = RunBatch(system, arguments, treatment);
      const std::string plainNoted = system.Noted();
      EXPECT_EQ(plain.error.empty(), c.faults.empty());
      system.delay = 200us;
      {
        ReadAheadFiles ahead(system, arguments, nullptr, Eager());
        EXPECT_EQ(RunBatch(ahead, arguments, treatment), plain);
        EXPECT_EQ(system.Noted(), plainNoted);
        // A batch that fails at its first file ends before anything is fetched.
        EXPECT_EQ(ahead.Started(), c.faults.empty() || c.faults.front().file > 0);
      }
      EXPECT_EQ(system.openReaders, 0);
    }
  }
}

// A later file failing ahead once the batch has stopped at an earlier one
// (its call still under way when the search failed) leaves the error box
// the name of the file the error is about.
TEST(ReadAhead, AFailureAheadNotesNothingForTheErrorBox) {
  SlowFiles system;
  const std::vector<Bytes> arguments = MakeBatch(system, 12);
  system.files.at(arguments[4]).fault = Fault::kOpen;
  system.files.at(arguments[5]).fault = Fault::kOpen;
  std::atomic<bool> searchEnded{false};
  system.onOpen = [&](const std::string& argument) {
    if (argument != arguments[5]) return;
    for (int i = 0; i < 2000 && !searchEnded; ++i) std::this_thread::sleep_for(1ms);
  };
  system.delay = 200us;
  Outcome outcome;
  {
    ReadAheadFiles ahead(system, arguments, nullptr, Eager());
    outcome = RunBatch(ahead, arguments, FileEncodings::kIgnored);
    ASSERT_TRUE(ahead.Started());
    searchEnded = true;
  }
  EXPECT_EQ(outcome.error, "cannot open f4.txt|stand-in f4.txt");
  EXPECT_EQ(system.Noted(), outcome.error);
}

TEST(ReadAhead, StartsOnlyWhereFilesComeSlowly) {
  const struct {
    const char* what;
    std::chrono::microseconds delay;
    std::size_t files;
    bool started;
  } cases[] = {
      {"fast files", 0us, 40, false},
      {"slow files", 1500us, 40, true},
      {"one slow file", 1500us, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SlowFiles system;
    const std::vector<Bytes> arguments = MakeBatch(system, c.files);
    const Outcome plain = RunBatch(system, arguments, FileEncodings::kIgnored);
    system.delay = c.delay;
    ReadAheadFiles ahead(system, arguments);
    EXPECT_EQ(RunBatch(ahead, arguments, FileEncodings::kIgnored), plain);
    EXPECT_EQ(ahead.Started(), c.started);
  }
}

// Arguments asked out of the batch's order go straight to the file system,
// and the batch's own files still come right after.
TEST(ReadAhead, CallsOffTheListGoStraightThrough) {
  SlowFiles system;
  const std::vector<Bytes> arguments = MakeBatch(system, 12);
  system.delay = 200us;
  ReadAheadFiles ahead(system, arguments, nullptr, Eager());
  ahead.LookupEntryName(arguments[0]);
  ahead.Open(ahead.LoadPath(arguments[0], "stand-in " + arguments[0]));
  ASSERT_TRUE(ahead.Started());
  EXPECT_EQ(ahead.LookupEntryName(arguments[7]), "stand-in " + arguments[7]);
  EXPECT_EQ(ahead.ExactEntryName(arguments[7]), "exact \xc3\xa9 found:" + arguments[7]);
  // The rest of the batch, in order, as the search would ask for it.
  const std::vector<Bytes> rest(arguments.begin() + 1, arguments.end());
  const Outcome through = RunBatch(ahead, rest, FileEncodings::kNoted);
  EXPECT_EQ(through, RunBatch(system, rest, FileEncodings::kNoted));
  EXPECT_FALSE(through.utf16.empty());
}

// The progress a desktop shows counts what the search reads, in its order,
// whatever was fetched ahead: every file, byte and size as in a plain run.
TEST(ReadAhead, CountsTheProgressOfAPlainRun) {
  for (const FileEncodings treatment : {FileEncodings::kIgnored, FileEncodings::kFollowed}) {
    SlowFiles system;
    const std::vector<Bytes> arguments = MakeBatch(system, 24);
    const auto counted = [&](bool ahead) {
      SearchProgress progress(arguments.size());
      ReadAheadFiles fetched(system, arguments, &progress, Eager());
      FileSystem& below = ahead ? static_cast<FileSystem&>(fetched) : system;
      ProgressFiles files(below, progress);
      const Outcome outcome = RunBatch(files, arguments, treatment);
      EXPECT_EQ(fetched.Started(), ahead);
      return std::pair(outcome, progress.Take());
    };
    const auto [plainReport, plain] = counted(false);
    system.delay = 200us;
    const auto [aheadReport, ahead] = counted(true);
    EXPECT_EQ(aheadReport, plainReport);
    EXPECT_EQ(ahead.file, plain.file);
    EXPECT_EQ(ahead.filesDone, plain.filesDone);
    EXPECT_EQ(ahead.filesTotal, plain.filesTotal);
    EXPECT_EQ(ahead.bytesRead, plain.bytesRead);
    EXPECT_EQ(ahead.bytesKnown, plain.bytesKnown);
    EXPECT_EQ(ahead.filesSized, plain.filesSized);
  }
}

// The user's stop ends the fetching: no thread starts another call once
// it is asked, the search throws Cancelled, and every file fetched ahead
// is closed before the run returns.
TEST(ReadAhead, StopEndsTheFetching) {
  SlowFiles system;
  const std::vector<Bytes> arguments = MakeBatch(system, 200);
  SearchProgress progress(arguments.size());
  system.delay = 300us;
  system.watched = &progress;
  system.onRead = [&] {
    if (progress.Take().filesDone >= 20) progress.RequestStop();
  };
  const ReadAheadLimits limits = Eager();
  bool cancelled = false;
  try {
    ReadAheadFiles ahead(system, arguments, &progress, limits);
    ProgressFiles files(ahead, progress);
    RunBatch(files, arguments, FileEncodings::kIgnored);
  } catch (const Cancelled&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(system.openReaders, 0);
  // A thread checks for the stop before each call, so at most one call per
  // thread and the search's own may start after it.
  EXPECT_LE(system.callsAfterStop, static_cast<int>(limits.threads) + 1);
  EXPECT_LE(progress.Take().filesDone, 21u);
}

}  // namespace
}  // namespace lodwen
