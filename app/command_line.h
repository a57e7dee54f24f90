#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"

namespace lodwen {

// Every item of a Windows command line, the program's own name first. Before
// each item, bytes 0x01-0x20 and "" pairs are skipped; an item runs over
// bytes above 0x20, a double quote opening a stretch that takes everything up
// to the next double quote (the quotes are dropped), and a double-byte
// character is stepped over whole. An empty item, or a NUL, ends the list.
std::vector<std::string> SplitCommandLine(std::string_view line, LeadBytePredicate isLead);

// The items after the program's own name.
std::vector<std::string> CommandLineArguments(std::string_view line, LeadBytePredicate isLead);

}  // namespace lodwen
