#include "search/key_forms.h"

#include "encoding/decode.h"
#include "encoding/utf8_check.h"
#include "search/text_rules.h"

namespace lodwen {

KeyForms KeyFormsOf(const Bytes& typed, TextEncoding own, bool caseSensitive,
                    TextConverter& converter) {
  KeyForms forms;
  if (IsAscii(typed)) {
    forms.utf8 = forms.cp932 = typed;
  } else if (own == TextEncoding::kCp932) {
    forms.cp932 = typed;
    forms.utf8 = ExactForm(typed, TextEncoding::kCp932, TextEncoding::kUtf8, converter);
  } else {
    forms.utf8 = typed;  // as typed, even when it is not UTF-8: bytes are searched
    forms.cp932 = ExactForm(typed, TextEncoding::kUtf8, TextEncoding::kCp932, converter);
  }
  // Folded in each encoding's bytes, as the lines of that file are.
  if (forms.utf8) forms.utf8 = KeyAsTested(*forms.utf8, caseSensitive);
  if (forms.cp932) forms.cp932 = KeyAsTested(*forms.cp932, caseSensitive);
  return forms;
}

}  // namespace lodwen
