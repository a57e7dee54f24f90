#include "core/texts.h"

namespace lodwen {

const Texts& Utf8Texts() {
  static const Texts texts{
#define LODWEN_TEXT(name, utf8, cp932) std::string_view(utf8),
#include "lodwen_texts.inc"
#undef LODWEN_TEXT
  };
  return texts;
}

const Texts& Cp932Texts() {
  static const Texts texts{
#define LODWEN_TEXT(name, utf8, cp932) std::string_view(cp932),
#include "lodwen_texts.inc"
#undef LODWEN_TEXT
  };
  return texts;
}

}  // namespace lodwen
