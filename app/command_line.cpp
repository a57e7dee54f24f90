#include "app/command_line.h"

namespace lodwen {

std::vector<std::string> SplitCommandLine(std::string_view line, LeadBytePredicate isLead) {
  // The line is a C string to its users: nothing after a NUL exists.
  line = line.substr(0, line.find('\0'));
  auto byte = [&](std::size_t i) -> unsigned char {
    return i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
  };
  std::vector<std::string> items;
  std::size_t at = 0;
  for (;;) {
    for (;;) {
      while (byte(at) != 0 && byte(at) <= ' ') ++at;
      if (byte(at) == '"' && byte(at + 1) == '"') {
        at += 2;
      } else {
        break;
      }
    }
    std::string item;
    auto takeCharacter = [&] {
      const std::size_t width = (isLead(byte(at)) && byte(at + 1) != 0) ? 2 : 1;
      item.append(line.substr(at, width));
      at += width;
    };
    while (byte(at) > ' ') {
      if (byte(at) == '"') {
        ++at;
        while (byte(at) != 0 && byte(at) != '"') takeCharacter();
        if (byte(at) != 0) ++at;
      } else {
        takeCharacter();
      }
    }
    if (item.empty()) return items;
    items.push_back(std::move(item));
  }
}

std::vector<std::string> CommandLineArguments(std::string_view line, LeadBytePredicate isLead) {
  auto items = SplitCommandLine(line, isLead);
  if (!items.empty()) items.erase(items.begin());
  return items;
}

}  // namespace lodwen
