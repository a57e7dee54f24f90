// The encoding rule's pieces against their plain readings on arbitrary
// bytes: UTF-8 validity fed in uneven pieces, its repair, text decoded with
// U+FFFD from code page 932 and UTF-16 (into UTF-8 and UTF-16LE), and UTF-16
// decoded through the reader the search reads it with, in uneven reads.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "encoding/decode.h"
#include "encoding/text_readers.h"
#include "encoding/utf8_check.h"
#include "fuzz_check.h"
#include "fuzz_setup.h"
#include "reference_report.h"

namespace {

using lodwen::TextEncoding;
using lodwen::fuzz::Converter;
using lodwen::fuzz::PrintBytes;
using lodwen::fuzz::Require;

class PieceReader final : public lodwen::FileReader {
 public:
  PieceReader(const std::string& bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, piece_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  const std::string& bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto piece = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const auto capacity = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const auto cut = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  lodwen::Utf8Validator validator;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    validator.Feed(reinterpret_cast<const unsigned char*>(bytes.data()) + at, n);
  }
  validator.Finish();
  Require(validator.Invalid() != lodwen::reference::IsUtf8UpToNul(bytes),
          "the validator in pieces agrees with the plain check up to the first NUL");

  const bool valid = lodwen::reference::ValidUtf8(bytes) == bytes;
  for (const auto check :
       {lodwen::Utf8Check::kScalar, lodwen::Utf8Check::kSsse3, lodwen::Utf8Check::kAvx2}) {
    if (!lodwen::Utf8CheckSupported(check)) continue;
    Require(lodwen::IsValidUtf8With(check, bytes) == valid,
            "every way of checking UTF-8 agrees with the plain check");
  }

  std::string repaired;
  lodwen::AppendValidUtf8(bytes, repaired);
  Require(repaired == lodwen::reference::ValidUtf8(bytes), "the repair is the plain one");
  Require(lodwen::IsValidUtf8(repaired), "the repair is UTF-8");
  Require(lodwen::IsValidUtf8(bytes) == (repaired == bytes),
          "only bytes that are not UTF-8 change");
  {
    const std::size_t end = lodwen::CharactersEnd(bytes, TextEncoding::kUtf8, cut);
    Require(end <= bytes.size() && end >= std::min(cut, bytes.size()) && end < cut + 4,
            "the UTF-8 cut is within a character of where it was asked for");
    std::string halves;
    lodwen::AppendValidUtf8(std::string_view(bytes).substr(0, end), halves);
    lodwen::AppendValidUtf8(std::string_view(bytes).substr(end), halves);
    Require(halves == repaired, "UTF-8 cut at a character's end is repaired as the whole");
  }

  for (const TextEncoding from :
       {TextEncoding::kCp932, TextEncoding::kUtf16Le, TextEncoding::kUtf16Be}) {
    std::string utf8;
    lodwen::AppendDecoded(bytes, from, TextEncoding::kUtf8, Converter(), utf8);
    const std::string expected = lodwen::reference::DecodeChars(bytes, from, Converter());
    if (utf8 != expected) {
      PrintBytes("bytes", bytes);
      PrintBytes("decoded", utf8);
      PrintBytes("expected", expected);
      lodwen::fuzz::Fail("decoding equals decoding character by character");
    }
    Require(lodwen::IsValidUtf8(utf8), "decoded text is UTF-8");
    // Cut where a huge line's stretches are cut, it decodes as the whole.
    const std::size_t end = lodwen::CharactersEnd(bytes, from, cut);
    Require(end <= bytes.size() && end >= std::min(cut, bytes.size()) && end < cut + 4,
            "the cut is within a character of where it was asked for");
    std::string halves;
    lodwen::AppendDecoded(std::string_view(bytes).substr(0, end), from, TextEncoding::kUtf8,
                          Converter(), halves);
    lodwen::AppendDecoded(std::string_view(bytes).substr(end), from, TextEncoding::kUtf8,
                          Converter(), halves);
    Require(halves == utf8, "text cut at a character's end decodes as the whole");
    std::string utf16, expected16;
    lodwen::AppendDecoded(bytes, from, TextEncoding::kUtf16Le, Converter(), utf16);
    Require(Converter().Convert(utf8, TextEncoding::kUtf8, TextEncoding::kUtf16Le, expected16) &&
                utf16 == expected16,
            "decoding into UTF-16 gives the same characters");
  }

  PieceReader raw(bytes, piece);
  lodwen::Utf16Reader reader(raw, TextEncoding::kUtf16Le, Converter());
  std::string read;
  std::string buffer(capacity, '\0');
  for (std::size_t n; (n = reader.Read(buffer.data(), capacity)) > 0;) read.append(buffer, 0, n);
  Require(read == lodwen::reference::DecodeChars(bytes, TextEncoding::kUtf16Le, Converter()),
          "the UTF-16 reader in uneven reads decodes as the whole does");
  return 0;
}
