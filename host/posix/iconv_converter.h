// The host's text converter on glibc: iconv, whose CP932 is the Windows
// code page 932 (with its NEC and IBM extensions).
#pragma once

#include <iconv.h>

#include "core/host.h"

namespace lodwen {

class IconvConverter final : public TextConverter {
 public:
  IconvConverter();
  ~IconvConverter() override;
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // Throws std::runtime_error when the system has no converter for the pair
  // (a C library without its CP932 module).
  bool Convert(std::string_view text, TextEncoding from, TextEncoding to, Bytes& out) override;

 private:
  static constexpr int kEncodings = 4;
  // Opened when first used, kept for the process's life.
  iconv_t descriptors_[kEncodings][kEncodings];
};

}  // namespace lodwen
