// The flag parser against a model of its rules written from their wording,
// with no table of expected values: a profile text is a whole number when it
// is "0x"/"0X" and hexadecimal digits (longer than two bytes), or spaces, a
// sign, and decimal digits or hexadecimal ones after "$", "x", "X" or "0x",
// with nothing left over and a value that fits in 32 bits; otherwise it is 0.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "settings/settings_file.h"

namespace {

// The value of `digits` in `radix`, or -1 when a byte is not a digit of it, when
// there are none, or when the value needs more than 36 bits (surely too big).
std::int64_t Magnitude(std::string_view digits, int radix) {
  if (digits.empty()) return -1;
  std::int64_t value = 0;
  for (const char c : digits) {
    int digit;
    if ('0' <= c && c <= '9') {
      digit = c - '0';
    } else if (radix == 16 && 'a' <= c && c <= 'f') {
      digit = 10 + (c - 'a');
    } else if (radix == 16 && 'A' <= c && c <= 'F') {
      digit = 10 + (c - 'A');
    } else {
      return -1;
    }
    value = value * radix + digit;
    if (value > (std::int64_t{1} << 36)) {
      // Keep checking that the rest are digits, but the value no longer fits.
      value = std::int64_t{1} << 36;
    }
  }
  return value;
}

std::int32_t Model(std::string_view text) {
  const std::string_view head = text.substr(0, 2);
  if (text.size() > 2 && (head == "0x" || head == "0X")) {
    const std::int64_t magnitude = Magnitude(text.substr(2), 16);
    if (magnitude < 0 || magnitude > 0xFFFFFFFFll) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  std::string_view rest = text.substr(first);
  bool negative = false;
  if (rest[0] == '-' || rest[0] == '+') {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  int radix = 10;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    radix = 16;
    rest.remove_prefix(1);
  } else if (rest.substr(0, 2) == "0x") {
    radix = 16;
    rest.remove_prefix(2);
  }
  const std::int64_t magnitude = Magnitude(rest, radix);
  if (magnitude < 0) return 0;
  if (radix == 16 && magnitude > 0xFFFFFFFFll) return 0;
  if (radix == 10 && magnitude > (negative ? 2147483648ll : 2147483647ll)) return 0;
  // Within 32 bits, a negated number wraps as the machine's integers do.
  const auto bits = static_cast<std::uint32_t>(magnitude);
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int32_t parsed = lodwen::ParseProfileInteger(text).value_or(0);
  const std::int32_t expected = Model(text);
  if (parsed != expected) {
    lodwen::fuzz::PrintBytes("text", text);
    std::fprintf(stderr, "  parsed %d, model %d\n", parsed, expected);
    lodwen::fuzz::Fail("the parser agrees with the model");
  }
  return 0;
}
