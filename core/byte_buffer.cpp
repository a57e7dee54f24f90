#include "core/byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace lodwen {
namespace {

// Below this a block stays on the heap: few reports pass it, and moving
// the bytes over costs less than a single fault of the pages it saves.
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

LargeBlocks* installedBlocks = nullptr;

}  // namespace

void UseLargeBlocks(LargeBlocks* blocks) {
  installedBlocks = blocks;
}

ByteBuffer::~ByteBuffer() {
  FreeBlock();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      blocks_(std::exchange(other.blocks_, nullptr)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    FreeBlock();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    blocks_ = std::exchange(other.blocks_, nullptr);
  }
  return *this;
}

void ByteBuffer::FreeBlock() {
  if (blocks_ != nullptr) {
    blocks_->Release(data_, capacity_);
  } else {
    std::free(data_);
  }
}

// The block grown to `capacity`, or nullptr with the block as it was.
void* ByteBuffer::Resized(std::size_t capacity) {
  if (blocks_ != nullptr) return blocks_->Grow(data_, capacity_, capacity);
  LargeBlocks* const blocks = installedBlocks;
  if (blocks == nullptr || capacity < kLargeBlock) return std::realloc(data_, capacity);
  // Leaving the heap: the bytes so far are at most a few megabytes.
  void* const moved = blocks->Allocate(capacity);
  if (moved == nullptr) return std::realloc(data_, capacity);
  if (size_ > 0) std::memcpy(moved, data_, size_);
  std::free(data_);
  blocks_ = blocks;
  return moved;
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
  void* grown = Resized(capacity);
  if (grown == nullptr && capacity > size_ + more) {
    // Where the room ahead cannot be had, the bytes themselves may still fit.
    capacity = size_ + more;
    grown = Resized(capacity);
  }
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

}  // namespace lodwen
