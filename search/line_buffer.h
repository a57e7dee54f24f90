// The bytes of one file as the line search sees them: each read lands after
// the bytes kept from the last one, and only the unfinished last line (or
// the tail of a long one) is kept for the next. Reused from file to file,
// so that many small files cost no allocation each.
#pragma once

#include <cstddef>
#include <memory>

#include "core/host.h"

namespace lodwen {

class LineBuffer {
 public:
  explicit LineBuffer(std::size_t baseSize);

  // Empties the buffer and makes it `baseSize` bytes, or `minimum` if that
  // is more. A buffer that grew for a long line shrinks back here.
  void Prepare(std::size_t minimum);
  // Reads once into the room after the kept bytes; returns the bytes read,
  // 0 at the end of the file.
  std::size_t Fill(FileReader& reader);
  // Reads the rest of the file without keeping it.
  void ReadThrough(FileReader& reader);
  // Keeps the bytes from `from` on, at the front, for the next Fill.
  void KeepFrom(std::size_t from);
  // Doubles the room, keeping the kept bytes.
  void Grow();

  const unsigned char* Data() const { return bytes_.get(); }
  std::size_t Size() const { return size_; }  // the bytes in the buffer
  std::size_t Kept() const { return kept_; }  // of them, those kept before the last Fill
  std::size_t Capacity() const { return capacity_; }
  bool Full() const { return kept_ == capacity_; }

 private:
  std::size_t baseSize_;
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t kept_ = 0;
  std::size_t size_ = 0;
};

}  // namespace lodwen
