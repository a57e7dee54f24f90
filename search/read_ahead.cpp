#include "search/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace lodwen {
namespace {

// A fetched file as the search reads it: the head read ahead, then the rest
// from the file itself (where a read that failed ahead is made again).
class AheadReader final : public FileReader {
 public:
  AheadReader(std::unique_ptr<FileReader> file, std::unique_ptr<char[]> head, std::size_t headSize,
              bool ended, std::uint64_t size)
      : file_(std::move(file)),
        head_(std::move(head)),
        headSize_(headSize),
        ended_(ended),
        size_(size) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    if (taken_ < headSize_) {
      const std::size_t n = std::min(capacity, headSize_ - taken_);
      std::memcpy(buffer, head_.get() + taken_, n);
      taken_ += n;
      if (taken_ == headSize_) head_.reset();
      return n;
    }
    if (ended_) return 0;
    return file_->Read(buffer, capacity);
  }

  std::uint64_t SizeForReadAt() override { return size_; }

  // A file read whole ahead is closed already; its bytes are all here, and a
  // search in parts, which never reads so small a file, still finds them.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    if (file_) return file_->ReadAt(offset, buffer, capacity);
    if (head_ == nullptr || offset >= headSize_) return 0;
    const std::size_t n = std::min<std::uint64_t>(capacity, headSize_ - offset);
    std::memcpy(buffer, head_.get() + offset, n);
    return n;
  }

 private:
  std::unique_ptr<FileReader> file_;  // null once the head is the whole file
  std::unique_ptr<char[]> head_;
  std::size_t headSize_;
  std::size_t taken_ = 0;
  bool ended_;
  std::uint64_t size_;
};

}  // namespace

ReadAheadFiles::ReadAheadFiles(FileSystem& files, const std::vector<Bytes>& arguments,
                               const SearchProgress* stop, ReadAheadLimits limits)
    : files_(files), arguments_(arguments), stop_(stop), limits_(limits) {}

ReadAheadFiles::~ReadAheadFiles() {
  {
    const std::lock_guard lock(mutex_);
    ending_.store(true, std::memory_order_relaxed);
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // The files fetched and not taken are closed here, after the last thread.
}

// The user's stop, or the batch's end (an error, or the search done with
// files fetched and not taken): the threads finish their current call only.
bool ReadAheadFiles::StopWanted() const {
  return ending_.load(std::memory_order_relaxed) || (stop_ != nullptr && stop_->StopRequested());
}

void ReadAheadFiles::Start(std::size_t from) {
  started_ = true;
  {
    const std::lock_guard lock(mutex_);
    queued_ = from;
    while (window_.size() < limits_.files && queued_ < arguments_.size()) {
      auto file = std::make_unique<Fetched>();
      file->index = queued_++;
      window_.push_back(std::move(file));
    }
  }
  const std::size_t wanted = std::min(limits_.threads, arguments_.size() - from);
  threads_.reserve(wanted);
  try {
    for (std::size_t i = 0; i < wanted; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads (or none) only fetch less ahead: the search fetches a
    // file no thread has claimed itself.
  }
}

void ReadAheadFiles::Work() {
  MarkFetchingAhead();
  std::unique_lock lock(mutex_);
  for (;;) {
    Fetched* file = nullptr;
    work_.wait(lock, [&] {
      if (ending_) return true;
      // Claimed in order, so the search's next file is always claimed first.
      for (const auto& waiting : window_) {
        if (!waiting->claimed) {
          file = waiting.get();
          return true;
        }
      }
      return false;
    });
    if (ending_) return;
    file->claimed = true;
    lock.unlock();
    Fetch(*file);
    lock.lock();
    file->ready = true;
    ready_.notify_all();
  }
}

void ReadAheadFiles::Fetch(Fetched& file) {
  const Bytes& argument = arguments_[file.index];
  bool reading = false;
  try {
    if (StopWanted()) {
      file.stopped = true;
      return;
    }
    // The same calls in the same order as the search makes them.
    file.name = files_.LookupEntryName(argument);
    file.exact = files_.ExactEntryName(argument);
    file.path = files_.LoadPath(argument, file.name);
    if (StopWanted()) {
      file.stopped = true;
      return;
    }
    file.reader = files_.Open(file.path);
    file.size = file.reader->SizeForReadAt();
    reading = true;
    file.head = std::make_unique_for_overwrite<char[]>(limits_.headBytes);
    // Read on to the end where the file is small, so that a small file costs
    // the search no round trip at all.
    while (file.headSize < limits_.headBytes) {
      if (StopWanted()) {
        file.stopped = true;
        return;
      }
      const std::size_t got =
          file.reader->Read(file.head.get() + file.headSize, limits_.headBytes - file.headSize);
      if (got == 0) {
        file.ended = true;
        file.reader.reset();
        break;
      }
      file.headSize += got;
    }
  } catch (...) {
    // A read that failed leaves the head as far as it got and the file
    // open: the search reads on from there and meets the fault itself.
    if (!reading) {
      file.failed = true;
      file.reader.reset();
    }
  }
}

std::unique_ptr<ReadAheadFiles::Fetched> ReadAheadFiles::Take(std::size_t index) {
  std::unique_lock lock(mutex_);
  if (window_.empty() || window_.front()->index != index) return nullptr;
  Fetched& front = *window_.front();
  if (!front.claimed) {
    // No thread got to it: fetched here, as a plain run would.
    front.claimed = true;
    lock.unlock();
    Fetch(front);
    lock.lock();
    front.ready = true;
  }
  ready_.wait(lock, [&] { return front.ready; });
  std::unique_ptr<Fetched> file = std::move(window_.front());
  window_.pop_front();
  if (queued_ < arguments_.size()) {
    auto later = std::make_unique<Fetched>();
    later->index = queued_++;
    window_.push_back(std::move(later));
    lock.unlock();
    work_.notify_one();
  }
  return file;
}

bool ReadAheadFiles::IsCurrent(const Bytes& argument) const {
  return taken_ != nullptr && arguments_[current_] == argument;
}

Bytes ReadAheadFiles::LookupEntryName(const Bytes& argument) {
  taken_.reset();  // the last file's reader, if any, is the search's own
  const bool onList = next_ < arguments_.size() && arguments_[next_] == argument;
  if (!onList) {
    current_ = SIZE_MAX;
    return files_.LookupEntryName(argument);
  }
  current_ = next_++;
  if (started_) {
    taken_ = Take(current_);
    if (taken_ != nullptr && taken_->stopped) throw Cancelled();
    // A file that failed ahead is fetched again, in full, by the search at
    // its turn, so that whatever the failing call says, and whatever the
    // host notes for its error box, comes as in a plain run and in order.
    if (taken_ != nullptr && taken_->failed) taken_.reset();
    if (taken_ != nullptr) return taken_->name;
  }
  currentOpened_ = false;
  const std::uint64_t start = MonotonicMicroseconds();
  Bytes name = files_.LookupEntryName(argument);
  currentCost_ = MonotonicMicroseconds() - start;
  return name;
}

Bytes ReadAheadFiles::ExactEntryName(const Bytes& argument) const {
  if (!IsCurrent(argument)) return files_.ExactEntryName(argument);
  return taken_->exact;
}

Bytes ReadAheadFiles::LoadPath(const Bytes& argument, const Bytes& entryName) const {
  if (!IsCurrent(argument) || entryName != taken_->name) {
    return files_.LoadPath(argument, entryName);
  }
  return taken_->path;
}

std::unique_ptr<FileReader> ReadAheadFiles::Open(const Bytes& loadPath) {
  if (taken_ != nullptr && !taken_->opened && loadPath == taken_->path) {
    taken_->opened = true;
    return std::make_unique<AheadReader>(std::move(taken_->reader), std::move(taken_->head),
                                         taken_->headSize, taken_->ended, taken_->size);
  }
  if (taken_ != nullptr || current_ == SIZE_MAX || currentOpened_ || started_) {
    return files_.Open(loadPath);
  }
  // A plain run's first open of the current file: is the file system slow?
  currentOpened_ = true;
  const std::uint64_t start = MonotonicMicroseconds();
  std::unique_ptr<FileReader> reader = files_.Open(loadPath);
  currentCost_ += MonotonicMicroseconds() - start;
  if (currentCost_ > limits_.slowFileMicroseconds && ++slowFiles_ >= limits_.slowFilesToStart &&
      next_ < arguments_.size() && files_.ServesManyThreads()) {
    Start(next_);
  }
  return reader;
}

}  // namespace lodwen
