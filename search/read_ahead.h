// A batch's files fetched ahead of its search. On a file server every file
// costs several round trips one after another (look up, open, read, read to
// the end), so a search that asks for them one by one waits on the network
// almost all the time. Once the files are seen to come slowly, a small pool
// of threads looks up, opens and reads the start of the next arguments while
// the search reads the current one; the search still takes them strictly in
// the batch's order. A file that fails ahead is fetched again by the search
// at its turn (a read that fails is met again as the search reads on), so
// the report, the first error, its message and what a host notes for its
// error box are those of a plain run. Where files come fast (cached, local)
// no thread is started and every call goes straight through.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/host.h"
#include "core/progress.h"

namespace lodwen {

struct ReadAheadLimits {
  // Files looked up, opened or read at once: a share's latency, not its
  // bandwidth, is the limit, so more requests in flight than cores.
  std::size_t threads = 16;
  // Files fetched and not yet searched, each holding an open file and its
  // first `headBytes` at most: the memory and handles held whatever the
  // batch's size.
  std::size_t files = 32;
  std::size_t headBytes = std::size_t{64} << 10;
  // The read-ahead starts once this many files each took longer than
  // `slowFileMicroseconds` to look up and open: a cached local file takes a
  // few microseconds, a round trip to a server a good part of a millisecond.
  // (Started on cached local files, the threads made a batch twice as slow.)
  std::size_t slowFilesToStart = 2;
  std::uint64_t slowFileMicroseconds = 250;
};

// `files` as the batch over `arguments` sees it. The search must ask for
// the arguments in their order (LookupEntryName, then ExactEntryName,
// LoadPath and Open of that file); any other call goes straight to `files`.
// `arguments` and `files` outlive this. A `stop` requested ends the
// fetching; the search then throws Cancelled itself. Destroying it stops
// and joins the threads and closes every file fetched and not taken.
class ReadAheadFiles final : public FileSystem {
 public:
  ReadAheadFiles(FileSystem& files, const std::vector<Bytes>& arguments,
                 const SearchProgress* stop = nullptr, ReadAheadLimits limits = {});
  ~ReadAheadFiles() override;
  ReadAheadFiles(const ReadAheadFiles&) = delete;
  ReadAheadFiles& operator=(const ReadAheadFiles&) = delete;

  Bytes LookupEntryName(const Bytes& argument) override;
  Bytes ExactEntryName(const Bytes& argument) const override;
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override;
  std::unique_ptr<FileReader> Open(const Bytes& loadPath) override;
  bool ServesManyThreads() const override { return files_.ServesManyThreads(); }

  // Whether the threads were started (for the tests and the benchmark).
  bool Started() const { return started_; }

 private:
  // One argument's file as fetched: each step's result, or that a step
  // before its first read failed.
  struct Fetched {
    std::size_t index = 0;
    bool claimed = false;  // by a thread (or the search) that fetches it
    bool ready = false;
    bool stopped = false;  // the stop came first; the search stops itself
    bool failed = false;   // before its first read: the search fetches it again
    Bytes name;
    Bytes exact;
    Bytes path;
    std::unique_ptr<FileReader> reader;
    std::unique_ptr<char[]> head;
    std::size_t headSize = 0;
    bool ended = false;  // the head is the whole file; `reader` is closed
    std::uint64_t size = 0;
    bool opened = false;  // handed to the search
  };

  void Start(std::size_t from);
  void Work();
  void Fetch(Fetched& file);
  bool StopWanted() const;
  std::unique_ptr<Fetched> Take(std::size_t index);
  bool IsCurrent(const Bytes& argument) const;

  FileSystem& files_;
  const std::vector<Bytes>& arguments_;
  const SearchProgress* stop_;
  const ReadAheadLimits limits_;

  // The search's side, on its thread only.
  std::size_t next_ = 0;            // the argument it should ask for next
  std::size_t current_ = SIZE_MAX;  // the argument it is at, when on the list
  std::unique_ptr<Fetched> taken_;  // that argument's fetched file, when fetched
  bool currentOpened_ = false;      // plain run: its file was opened
  std::uint64_t currentCost_ = 0;   // plain run: its lookup and open, in microseconds
  std::size_t slowFiles_ = 0;
  bool started_ = false;

  // Shared with the threads.
  std::mutex mutex_;
  std::condition_variable work_;                 // a file to fetch, or the end
  std::condition_variable ready_;                // a file fetched
  std::deque<std::unique_ptr<Fetched>> window_;  // the next files, in order
  std::size_t queued_ = 0;                       // arguments given a place so far
  std::atomic<bool> ending_{false};              // also read by a fetch between its calls
  std::vector<std::thread> threads_;
};

}  // namespace lodwen
