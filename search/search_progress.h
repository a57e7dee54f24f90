// A batch run's reads counted into its SearchProgress (core/progress.h),
// and stopped there. The counting is done by wrapping the files
// the search reads: a read is a whole buffer, so the cost is a few atomic
// operations per buffer, never per line, and the search's own loops stay
// as they are. The search in parts reads through the same wrapper, so its
// parts stop at their next read too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/host.h"
#include "core/progress.h"

namespace lodwen {

// The files of a batch run as the search sees them, every read counted in
// `progress` and refused with Cancelled once a stop is requested.
class ProgressFiles final : public FileSystem {
 public:
  ProgressFiles(FileSystem& files, SearchProgress& progress) : files_(files), progress_(progress) {}
  Bytes LookupEntryName(const Bytes& argument) override;
  Bytes ExactEntryName(const Bytes& argument) const override {
    return files_.ExactEntryName(argument);
  }
  Bytes LoadPath(const Bytes& argument, const Bytes& entryName) const override {
    return files_.LoadPath(argument, entryName);
  }
  std::unique_ptr<FileReader> Open(const Bytes& loadPath) override;
  bool ServesManyThreads() const override { return files_.ServesManyThreads(); }

 private:
  FileSystem& files_;
  SearchProgress& progress_;
  bool opened_ = false;  // the current argument's file has been opened
};

// One reader's reads counted and stoppable.
class ProgressReader final : public FileReader {
 public:
  ProgressReader(std::unique_ptr<FileReader> reader, SearchProgress& progress)
      : reader_(std::move(reader)), progress_(progress) {}
  std::size_t Read(char* buffer, std::size_t capacity) override;
  std::uint64_t SizeForReadAt() override { return reader_->SizeForReadAt(); }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override;

 private:
  std::unique_ptr<FileReader> reader_;
  SearchProgress& progress_;
};

}  // namespace lodwen
