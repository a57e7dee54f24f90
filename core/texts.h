// The program's own texts, in the encoding of the host that shows them.
#pragma once

#include <string_view>

namespace lodwen {

struct Texts {
#define LODWEN_TEXT(name, utf8, cp932) std::string_view name;
#include "lodwen_texts.inc"
#undef LODWEN_TEXT
};

// Linux desktops and terminals work in UTF-8.
const Texts& Utf8Texts();
// Windows programs run in the ANSI code page, 932 on a Japanese system.
const Texts& Cp932Texts();

}  // namespace lodwen
