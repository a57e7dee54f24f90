#include "search/line_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace lodwen {

LineBuffer::LineBuffer(std::size_t baseSize) : baseSize_(std::max<std::size_t>(baseSize, 16)) {}

void LineBuffer::Prepare(std::size_t minimum) {
  const std::size_t wanted = std::max(baseSize_, minimum);
  if (capacity_ != wanted) {
    bytes_.reset();  // the old bytes are not needed: never hold both
    bytes_.reset(new unsigned char[wanted]);
    capacity_ = wanted;
  }
  kept_ = size_ = 0;
}

std::size_t LineBuffer::Fill(FileReader& reader) {
  const std::size_t got =
      reader.Read(reinterpret_cast<char*>(bytes_.get()) + kept_, capacity_ - kept_);
  size_ = kept_ + got;
  return got;
}

void LineBuffer::ReadThrough(FileReader& reader) {
  while (reader.Read(reinterpret_cast<char*>(bytes_.get()), capacity_) != 0) {
  }
  kept_ = size_ = 0;
}

void LineBuffer::KeepFrom(std::size_t from) {
  kept_ = size_ - from;
  if (kept_ > 0 && from > 0) std::memmove(bytes_.get(), bytes_.get() + from, kept_);
  size_ = kept_;
}

void LineBuffer::Grow() {
  std::unique_ptr<unsigned char[]> larger(new unsigned char[2 * capacity_]);
  std::memcpy(larger.get(), bytes_.get(), kept_);
  bytes_ = std::move(larger);
  capacity_ *= 2;
}

}  // namespace lodwen
