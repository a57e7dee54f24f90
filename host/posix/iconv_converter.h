// The host's text converter on glibc: iconv, whose CP932 is the Windows
// code page 932 (with its NEC and IBM extensions).
#pragma once

#include <iconv.h>

#include "core/host.h"
#include "core/texts.h"

namespace lodwen {

class IconvConverter final : public TextConverter {
 public:
  // `texts` words the error for a pair the system cannot convert.
  explicit IconvConverter(const Texts& texts = Utf8Texts());
  ~IconvConverter() override;
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // Throws Error when the system has no converter for the pair (a C library
  // without its CP932 module).
  bool Convert(std::string_view text, TextEncoding from, TextEncoding to, Bytes& out) override;

 private:
  const Texts& texts_;
  static constexpr int kEncodings = 4;
  // Opened when first used, kept for the process's life.
  iconv_t descriptors_[kEncodings][kEncodings];
};

}  // namespace lodwen
