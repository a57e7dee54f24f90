#include "host/posix/iconv_converter.h"

#include <cerrno>
#include <string>

namespace lodwen {
namespace {

const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

const char* IconvName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16Le:
      return "UTF-16LE";
    case TextEncoding::kUtf16Be:
      return "UTF-16BE";
    case TextEncoding::kCp932:
      break;
  }
  return "CP932";
}

}  // namespace

IconvConverter::IconvConverter(const Texts& texts) : texts_(texts) {
  for (auto& row : descriptors_) {
    for (iconv_t& descriptor : row) descriptor = kClosed;
  }
}

IconvConverter::~IconvConverter() {
  for (auto& row : descriptors_) {
    for (iconv_t descriptor : row) {
      if (descriptor != kClosed) iconv_close(descriptor);
    }
  }
}

bool IconvConverter::Convert(std::string_view text, TextEncoding from, TextEncoding to,
                             Bytes& out) {
  iconv_t& descriptor = descriptors_[static_cast<int>(from)][static_cast<int>(to)];
  if (descriptor == kClosed) {
    descriptor = iconv_open(IconvName(to), IconvName(from));
    if (descriptor == kClosed) {
      throw Error(WithArgument(texts_.cannotConvertText,
                               std::string(IconvName(from)) + " -> " + IconvName(to)));
    }
  }
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // a fresh start
  const std::size_t before = out.size();
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  std::size_t used = before;
  while (inLeft > 0) {
    // Room for the rest at twice its size, which most text needs at most
    // (a code page 932 pair becomes three bytes of UTF-8, two of UTF-16);
    // text that grows more (a half-width kana becomes three bytes) fills
    // it, and the rest gets twice its size again. Never less than a
    // character's largest form, four bytes.
    out.resize(used + 2 * inLeft + 16);
    char* at = out.data() + used;
    std::size_t room = out.size() - used;
    const std::size_t result = iconv(descriptor, &in, &inLeft, &at, &room);
    used = static_cast<std::size_t>(at - out.data());
    if (result == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      out.resize(before);  // EILSEQ, or EINVAL: a character cut off at the end
      return false;
    }
    if (result != 0) {  // converted, but not exactly
      out.resize(before);
      return false;
    }
  }
  out.resize(used + 16);
  // The shift state back to its start (nothing, for these encodings).
  char* at = out.data() + used;
  std::size_t room = out.size() - used;
  iconv(descriptor, nullptr, nullptr, &at, &room);
  used = static_cast<std::size_t>(at - out.data());
  out.resize(used);
  return true;
}

}  // namespace lodwen
