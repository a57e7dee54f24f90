// Readers in front of the line search for the encoding rule: a file whose
// first bytes are read ahead, to look for a byte-order mark, and handed out
// again less the mark; and UTF-16 text decoded to UTF-8 before the line
// rules see it, so that its line ends and NULs are the characters', and its
// line numbers the file's own.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/host.h"

namespace lodwen {

class ReadAheadReader final : public FileReader {
 public:
  // Reads the first `ahead.size()` bytes of `file` (fewer if it is shorter)
  // into `ahead`, which must outlive the reader.
  ReadAheadReader(FileReader& file, std::vector<char>& ahead);

  std::string_view Head() const { return {ahead_.data(), aheadSize_}; }
  // The text begins `bytes` into the file (after a mark); for reads at
  // offsets too.
  void Skip(std::size_t bytes);

  std::size_t Read(char* buffer, std::size_t capacity) override;
  std::uint64_t SizeForReadAt() override;
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override;

 private:
  FileReader& file_;
  std::vector<char>& ahead_;
  std::size_t aheadSize_ = 0;
  std::size_t served_ = 0;  // of the bytes read ahead
  std::size_t skip_ = 0;
};

// UTF-16 (after its mark) as UTF-8, each code unit that does not decode
// becoming U+FFFD. Read front to back only, so a UTF-16 file is searched as
// one part.
class Utf16Reader final : public FileReader {
 public:
  Utf16Reader(FileReader& file, TextEncoding encoding, TextConverter& converter);
  std::size_t Read(char* buffer, std::size_t capacity) override;

 private:
  FileReader& file_;
  TextEncoding encoding_;
  TextConverter& converter_;
  std::vector<char> raw_;
  std::size_t rawKept_ = 0;  // bytes of a character cut off at the last read's end
  Bytes decoded_;
  std::size_t served_ = 0;
  bool ended_ = false;
};

}  // namespace lodwen
