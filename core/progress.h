// How far a batch run has got, for a window on another thread to show, and
// the user's request to stop it. Beneath the search and the hosts alike: the
// search counts into it (search/search_progress.h wraps the files it reads),
// a desktop shows it and asks it to stop (Desktop::RunSearch).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace lodwen {

// Thrown by a read once a stop was requested. Not an Error: a stop is the
// user's wish, not a failure, and is never shown.
class Cancelled {};

class SearchProgress {
 public:
  // What a window shows; read at any time from any thread.
  struct Snapshot {
    std::string file;              // the load path being searched; empty before the first
    std::size_t filesDone = 0;     // searched to their end
    std::size_t filesTotal = 0;    // named on the command line
    std::uint64_t bytesRead = 0;   // by every read of the files opened so far
    std::uint64_t bytesKnown = 0;  // the sizes of the files opened so far (0 when unknown)
    std::size_t filesSized = 0;    // the files opened so far whose size is known
    // The share of the whole run done, 0 to 1: the bytes read against the
    // sizes known, the files not yet opened taken at the known files'
    // average. Negative when no size is known yet.
    double Fraction() const;
  };

  explicit SearchProgress(std::size_t filesTotal = 0) : filesTotal_(filesTotal) {}

  // Any thread; the search stops at its next read.
  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

  Snapshot Take() const;

  // The run's side, called by the wrapper that counts its reads.
  void NextFile();  // the next argument's file, before its first open
  void Opened(const std::string& path, std::uint64_t size);  // its first open; 0: size unknown
  void Reopened();  // read again from its start: its bytes so far go
  void Read(std::size_t bytes) {
    bytesRead_.fetch_add(bytes, std::memory_order_relaxed);
    fileRead_.fetch_add(bytes, std::memory_order_relaxed);
  }
  void ThrowIfStopped() const {
    if (StopRequested()) throw Cancelled();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytesRead_{0};
  std::atomic<std::uint64_t> fileRead_{0};  // of the current file
  mutable std::mutex mutex_;                // guards the rest
  std::string file_;
  std::size_t filesStarted_ = 0;
  std::size_t filesTotal_;
  std::uint64_t bytesKnown_ = 0;
  std::size_t filesSized_ = 0;
};

}  // namespace lodwen
