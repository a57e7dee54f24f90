#include "app/command_line.h"

namespace lodwen {

std::vector<std::string> SplitCommandLine(std::string_view line, LeadBytePredicate isLead) {
  return SplitCommandLineUnits(
      line, [isLead](unsigned c) { return c <= 0xFF && isLead(static_cast<unsigned char>(c)); });
}

std::vector<std::string> CommandLineArguments(std::string_view line, LeadBytePredicate isLead) {
  auto items = SplitCommandLine(line, isLead);
  if (!items.empty()) items.erase(items.begin());
  return items;
}

}  // namespace lodwen
