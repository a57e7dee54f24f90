#include "search/text_rules.h"

namespace lodwen {

std::string FoldKey(std::string_view key) {
  std::string out(key);
  for (char& c : out) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace lodwen
