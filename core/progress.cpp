/*
 * Collects the run's counts into a Snapshot under the mutex and turns a snapshot into the share
 * done; reads add to the byte counters outside the lock.
 */
#include "core/progress.h"

namespace lodwen {

double SearchProgress::Snapshot::Fraction() const {
  // Example: 2 of 4 files sized at 300 bytes, 150 read: average 150, whole 300 + 2 × 150 = 600,
  // giving 0.25.
  if (filesSized == 0 || bytesKnown == 0) return -1;
  const std::size_t unopened = filesTotal > filesSized ? filesTotal - filesSized : 0;
  const double average = static_cast<double>(bytesKnown) / static_cast<double>(filesSized);
  const double whole = static_cast<double>(bytesKnown) + average * static_cast<double>(unopened);
  const double done = static_cast<double>(bytesRead) / whole;
  return done < 1 ? done : 1;
}

SearchProgress::Snapshot SearchProgress::Take() const {
  Snapshot now;
  const std::lock_guard lock(mutex_);
  now.file = file_;
  // The file last started is still being searched, so it does not count as done.
  now.filesDone = filesStarted_ > 0 ? filesStarted_ - 1 : 0;
  // Never fewer than started, so a total of 0 or one set too low still counts each file begun.
  now.filesTotal = filesTotal_ > filesStarted_ ? filesTotal_ : filesStarted_;
  now.bytesRead = bytesRead_.load(std::memory_order_relaxed);
  now.bytesKnown = bytesKnown_;
  now.filesSized = filesSized_;
  return now;
}

void SearchProgress::NextFile() {
  const std::lock_guard lock(mutex_);
  ++filesStarted_;
  fileRead_.store(0, std::memory_order_relaxed);
}

void SearchProgress::Opened(const std::string& path, std::uint64_t size) {
  const std::lock_guard lock(mutex_);
  file_ = path;
  if (size > 0) {
    bytesKnown_ += size;
    ++filesSized_;
  }
}

void SearchProgress::Reopened() {
  // Nothing reads the file while it is opened again, so the two counters
  // agree here.
  bytesRead_.fetch_sub(fileRead_.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace lodwen
