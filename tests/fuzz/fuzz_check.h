// What every fuzz target does when a property fails: say which one, show the
// bytes involved, and abort so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace lodwen::fuzz {

inline void PrintBytes(const char* label, std::string_view bytes) {
  std::fprintf(stderr, "  %s (%zu bytes): ", label, bytes.size());
  const std::size_t shown = bytes.size() < 200 ? bytes.size() : 200;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", c);
    }
  }
  std::fputs(shown < bytes.size() ? "...\n" : "\n", stderr);
}

[[noreturn]] inline void Fail(const char* property) {
  std::fprintf(stderr, "PROPERTY FAILED: %s\n", property);
  std::abort();
}

// Fails `property` after showing each of the labelled bytes.
[[noreturn]] inline void FailShowing(
    const char* property, std::initializer_list<std::pair<const char*, std::string_view>> shown) {
  for (const auto& [label, bytes] : shown) PrintBytes(label, bytes);
  Fail(property);
}

inline void Require(bool holds, const char* property) {
  if (!holds) Fail(property);
}

}  // namespace lodwen::fuzz
