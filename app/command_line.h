#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/paths.h"

namespace lodwen {

// Every item of a Windows command line, the program's own name first. Before
// each item, bytes 0x01-0x20 and "" pairs are skipped; an item runs over
// bytes above 0x20, a double quote opening a stretch that takes everything up
// to the next double quote (the quotes are dropped), and a double-byte
// character is stepped over whole. An empty item, or a NUL, ends the list.
std::vector<std::string> SplitCommandLine(std::string_view line, LeadBytePredicate isLead);

// The same rule over any code unit: bytes with their lead-byte rule, or a
// UTF-16 command line's units, where no unit starts a two-unit character as
// far as the rule can see (no unit at or below a space or a quote is ever
// part of a surrogate pair).
template <class Unit, class IsLead>
std::vector<std::basic_string<Unit>> SplitCommandLineUnits(std::basic_string_view<Unit> line,
                                                           IsLead isLead) {
  // The line is a C string to its users: nothing after a NUL exists.
  line = line.substr(0, line.find(Unit{0}));
  auto unit = [&](std::size_t i) -> unsigned {
    return i < line.size() ? static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(line[i]))
                           : 0u;
  };
  std::vector<std::basic_string<Unit>> items;
  std::size_t at = 0;
  for (;;) {
    for (;;) {
      while (unit(at) != 0 && unit(at) <= ' ') ++at;
      if (unit(at) == '"' && unit(at + 1) == '"') {
        at += 2;
      } else {
        break;
      }
    }
    std::basic_string<Unit> item;
    auto takeCharacter = [&] {
      const std::size_t width = (isLead(unit(at)) && unit(at + 1) != 0) ? 2 : 1;
      item.append(line.substr(at, width));
      at += width;
    };
    while (unit(at) > ' ') {
      if (unit(at) == '"') {
        ++at;
        while (unit(at) != 0 && unit(at) != '"') takeCharacter();
        if (unit(at) != 0) ++at;
      } else {
        takeCharacter();
      }
    }
    if (item.empty()) return items;
    items.push_back(std::move(item));
  }
}

// The items after the program's own name.
std::vector<std::string> CommandLineArguments(std::string_view line, LeadBytePredicate isLead);

}  // namespace lodwen
