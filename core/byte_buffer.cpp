#include "core/byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace lodwen {

ByteBuffer::~ByteBuffer() {
  std::free(data_);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
}

void ByteBuffer::Grow(std::size_t more) {
  constexpr std::size_t kMax = static_cast<std::size_t>(-1) / 2;
  if (more > kMax - size_) throw std::bad_alloc();
  std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
  while (capacity - size_ < more) capacity = capacity > kMax / 2 ? kMax : 2 * capacity;
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr && capacity > size_ + more) {
    // Where the room ahead cannot be had, the bytes themselves may still fit.
    capacity = size_ + more;
    grown = std::realloc(data_, capacity);
  }
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

}  // namespace lodwen
