// What one search looks for, in the terms of what the settings mean.
#pragma once

#include <string_view>

namespace lodwen {

struct LineQuery {
  std::string_view key;  // as tested: already folded when case is ignored
  bool caseSensitive = false;
  bool skipComments = false;  // lines whose first non-blank byte is "'"
};

}  // namespace lodwen
