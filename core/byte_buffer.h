// Bytes that may grow very large: a report, the text handed to the
// clipboard. Kept in one block that grows through realloc, or once large
// through the host's LargeBlocks where it installed them; both grow large
// blocks on Linux by remapping their pages, not by copying them. No second
// copy is ever alive while it grows, and the room kept ahead is address
// space, not memory, until it is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lodwen {

// Where a block of many megabytes may be kept instead of the C heap. A host
// that knows its system's memory better than malloc does (huge pages on
// Linux, where each fresh 4 KiB page of a growing report otherwise costs a
// fault) installs one at start-up; without one, every block lives on the
// heap.
class LargeBlocks {
 public:
  virtual ~LargeBlocks() = default;
  // A block of at least `bytes`, or nullptr when none can be had.
  virtual void* Allocate(std::size_t bytes) = 0;
  // `block` (of `oldBytes`) grown to at least `newBytes` with its first
  // `oldBytes` kept, possibly somewhere else; nullptr, with `block` as it
  // was, when that cannot be had.
  virtual void* Grow(void* block, std::size_t oldBytes, std::size_t newBytes) = 0;
  virtual void Release(void* block, std::size_t bytes) = 0;
};

// Installs the host's large blocks (nullptr: the heap only) for buffers
// that grow from now on; called once at start-up, before any thread starts.
// Blocks already held keep the allocator they came from.
void UseLargeBlocks(LargeBlocks* blocks);

class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::string_view bytes) { append(bytes); }
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  // Not copied by accident: a copy is made from the bytes, ByteBuffer(view()).
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const char* data() const { return data_; }
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  // Makes `n` more bytes, unset, at the end and returns the first of them;
  // throws std::bad_alloc, changing nothing, when there is no memory.
  char* Extend(std::size_t n) {
    if (n > capacity_ - size_) Grow(n);
    char* at = data_ + size_;
    size_ += n;
    return at;
  }
  void append(std::string_view bytes);
  void push_back(char c) { *Extend(1) = c; }
  ByteBuffer& operator+=(std::string_view bytes) {
    append(bytes);
    return *this;
  }
  ByteBuffer& operator+=(char c) {
    push_back(c);
    return *this;
  }
  // Keeps the first `n` bytes (n <= size()); the room stays.
  void Truncate(std::size_t n) { size_ = n; }
  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    if (n > capacity_) Grow(n - size_);
  }

  friend bool operator==(const ByteBuffer& a, std::string_view b) { return a.view() == b; }

 private:
  // Room for at least `more` bytes after size(): at least doubles, so that
  // where realloc has to copy, growing still costs linear time.
  void Grow(std::size_t more);
  void* Resized(std::size_t capacity);
  void FreeBlock();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // The large blocks this block came from; nullptr when it is the heap's.
  LargeBlocks* blocks_ = nullptr;
};

}  // namespace lodwen
