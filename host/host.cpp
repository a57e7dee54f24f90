#include "host/host.h"

namespace lodwen {

Bytes WithArgument(std::string_view message, std::string_view argument) {
  Bytes text(message);
  if (auto at = text.find("%s"); at != Bytes::npos) text.replace(at, 2, argument);
  return text;
}

}  // namespace lodwen
