#include "search/search_progress.h"

#include <utility>

namespace lodwen {

Bytes ProgressFiles::LookupEntryName(const Bytes& argument) {
  progress_.ThrowIfStopped();
  Bytes name = files_.LookupEntryName(argument);
  progress_.NextFile();
  opened_ = false;
  return name;
}

std::unique_ptr<FileReader> ProgressFiles::Open(const Bytes& loadPath) {
  progress_.ThrowIfStopped();
  auto reader = std::make_unique<ProgressReader>(files_.Open(loadPath), progress_);
  if (opened_) {
    progress_.Reopened();
  } else {
    progress_.Opened(loadPath, reader->SizeForReadAt());
    opened_ = true;
  }
  return reader;
}

std::size_t ProgressReader::Read(char* buffer, std::size_t capacity) {
  progress_.ThrowIfStopped();
  const std::size_t got = reader_->Read(buffer, capacity);
  progress_.Read(got);
  return got;
}

std::size_t ProgressReader::ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) {
  progress_.ThrowIfStopped();
  const std::size_t got = reader_->ReadAt(offset, buffer, capacity);
  progress_.Read(got);
  return got;
}

}  // namespace lodwen
