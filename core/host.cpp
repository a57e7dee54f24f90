#include "core/host.h"

namespace lodwen {

Bytes WithArgument(std::string_view message, std::string_view argument) {
  Bytes text(message);
  if (auto at = text.find("%s"); at != Bytes::npos) text.replace(at, 2, argument);
  return text;
}

namespace {
thread_local bool fetchingAhead = false;
}  // namespace

bool FetchingAhead() {
  return fetchingAhead;
}

void MarkFetchingAhead() {
  fetchingAhead = true;
}

}  // namespace lodwen

namespace lodwen {

std::size_t FileReader::ReadAt(std::uint64_t, char*, std::size_t) {
  // Only readers that give a size for ReadAt are ever read this way.
  throw std::logic_error("this reader cannot read at an offset");
}

}  // namespace lodwen
