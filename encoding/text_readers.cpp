#include "encoding/text_readers.h"

#include <algorithm>
#include <cstring>

#include "encoding/decode.h"
#include "encoding/units.h"

namespace lodwen {
namespace {

// Raw UTF-16 bytes decoded at a time.
constexpr std::size_t kUtf16Chunk = std::size_t{64} << 10;

}  // namespace

ReadAheadReader::ReadAheadReader(FileReader& file, std::vector<char>& ahead)
    : file_(file), ahead_(ahead) {
  while (aheadSize_ < ahead_.size()) {
    const std::size_t got = file_.Read(ahead_.data() + aheadSize_, ahead_.size() - aheadSize_);
    if (got == 0) break;
    aheadSize_ += got;
  }
}

void ReadAheadReader::Skip(std::size_t bytes) {
  skip_ = bytes;
  served_ = std::max(served_, std::min(bytes, aheadSize_));
}

std::size_t ReadAheadReader::Read(char* buffer, std::size_t capacity) {
  if (served_ < aheadSize_) {
    const std::size_t n = std::min(capacity, aheadSize_ - served_);
    std::memcpy(buffer, ahead_.data() + served_, n);
    served_ += n;
    return n;
  }
  return file_.Read(buffer, capacity);
}

std::uint64_t ReadAheadReader::SizeForReadAt() {
  const std::uint64_t size = file_.SizeForReadAt();
  return size > skip_ ? size - skip_ : 0;
}

std::size_t ReadAheadReader::ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) {
  return file_.ReadAt(offset + skip_, buffer, capacity);
}

Utf16Reader::Utf16Reader(FileReader& file, TextEncoding encoding, TextConverter& converter)
    : file_(file), encoding_(encoding), converter_(converter), raw_(kUtf16Chunk) {}

std::size_t Utf16Reader::Read(char* buffer, std::size_t capacity) {
  while (served_ == decoded_.size()) {
    if (ended_) return 0;
    decoded_.clear();
    served_ = 0;
    const std::size_t got = file_.Read(raw_.data() + rawKept_, raw_.size() - rawKept_);
    const std::size_t size = rawKept_ + got;
    std::size_t cut = size;
    if (got == 0) {
      ended_ = true;  // what is left decodes as it is: a lone byte or surrogate is U+FFFD
    } else {
      cut = Utf16WholeCharacters(reinterpret_cast<const unsigned char*>(raw_.data()), size,
                                 encoding_);
    }
    AppendDecoded(std::string_view(raw_.data(), cut), encoding_, TextEncoding::kUtf8, converter_,
                  decoded_);
    rawKept_ = size - cut;
    std::memmove(raw_.data(), raw_.data() + cut, rawKept_);
  }
  const std::size_t n = std::min(capacity, decoded_.size() - served_);
  std::memcpy(buffer, decoded_.data() + served_, n);
  served_ += n;
  return n;
}

}  // namespace lodwen
