// The key in the encodings a file may be in, for the encoding rule.
#pragma once

#include <optional>

#include "core/host.h"

namespace lodwen {

// The key in the forms the rule looks for it in, as the search tests them
// (folded when case is ignored). A form that is missing finds nothing.
struct KeyForms {
  std::optional<Bytes> utf8;
  std::optional<Bytes> cp932;
};

// The key as typed, in the program's own encoding, in both forms.
KeyForms KeyFormsOf(const Bytes& typed, TextEncoding own, bool caseSensitive,
                    TextConverter& converter);

}  // namespace lodwen
