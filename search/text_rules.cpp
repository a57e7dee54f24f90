#include "search/text_rules.h"

namespace lodwen {

std::string FoldKey(std::string_view key) {
  return KeyAsTested(key, false);
}

std::string KeyAsTested(std::string_view key, bool caseSensitive) {
  std::string out(key);
  for (char& c : out) c = static_cast<char>(CaseForm(static_cast<unsigned char>(c), caseSensitive));
  return out;
}

}  // namespace lodwen
