// The Windows command-line splitter: it never reads past the end of the line
// (AddressSanitizer watches the exact-size buffer libFuzzer hands over), it
// agrees with a model written from the splitting rules, its items never hold
// the quotes that delimit them, and quoting every item gives them back.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "fuzz_check.h"

namespace {

using lodwen::fuzz::PrintBytes;
using lodwen::fuzz::Require;

std::vector<std::string> Model(std::string_view line, lodwen::LeadBytePredicate isLead) {
  const std::size_t n = line.find('\0') == std::string_view::npos ? line.size() : line.find('\0');
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
  std::vector<std::string> items;
  std::size_t i = 0;
  for (;;) {
    for (;;) {
      if (i < n && at(i) >= 0x01 && at(i) <= 0x20) {
        ++i;
      } else if (i + 1 < n && at(i) == '"' && at(i + 1) == '"') {
        i += 2;
      } else {
        break;
      }
    }
    std::string item;
    auto step = [&] {
      const std::size_t width = isLead(at(i)) && i + 1 < n ? 2 : 1;
      item += line.substr(i, width);
      i += width;
    };
    while (i < n && at(i) >= 0x21) {
      if (at(i) != '"') {
        step();
        continue;
      }
      ++i;
      while (i < n && at(i) != '"') step();
      if (i < n) ++i;
    }
    if (item.empty()) return items;
    items.push_back(item);
  }
}

// The characters of `item` as the splitter steps over them: does one begin
// with `byte`? Does the last one lack its second byte?
bool StartsCharacter(std::string_view item, unsigned char byte, lodwen::LeadBytePredicate isLead) {
  for (std::size_t i = 0; i < item.size();) {
    const auto c = static_cast<unsigned char>(item[i]);
    if (c == byte) return true;
    i += isLead(c) && i + 1 < item.size() ? 2 : 1;
  }
  return false;
}

bool EndsInLoneLeadByte(std::string_view item, lodwen::LeadBytePredicate isLead) {
  std::size_t i = 0;
  while (i < item.size()) {
    const auto c = static_cast<unsigned char>(item[i]);
    if (isLead(c) && i + 1 == item.size()) return true;
    i += isLead(c) ? 2 : 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const lodwen::LeadBytePredicate isLead =
      (data[0] & 1) != 0 ? lodwen::IsCp932LeadByte : lodwen::NoLeadBytes;
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::vector<std::string> items = lodwen::SplitCommandLine(line, isLead);
  if (items != Model(line, isLead)) {
    PrintBytes("line", line);
    for (const std::string& item : items) PrintBytes("item", item);
    lodwen::fuzz::Fail("the splitter agrees with the model");
  }

  std::size_t from = 0;
  for (const std::string& item : items) {
    Require(!item.empty(), "no item is empty");
    Require(item.find('\0') == std::string::npos, "no item holds a NUL");
    Require(!StartsCharacter(item, '"', isLead), "no item holds a quote that is a character");
    // Every item's bytes come from the line, in order, without overlap.
    for (const char c : item) {
      from = line.find(c, from);
      Require(from != std::string_view::npos, "the items are taken from the line in order");
      ++from;
    }
  }

  std::vector<std::string> rest = lodwen::CommandLineArguments(line, isLead);
  Require(rest.size() + (items.empty() ? 0 : 1) == items.size() &&
              std::equal(rest.begin(), rest.end(), items.begin() + (items.empty() ? 0 : 1)),
          "the arguments are the items after the program's own name");

  bool quotable = true;
  std::string quoted;
  for (const std::string& item : items) {
    quotable = quotable && !EndsInLoneLeadByte(item, isLead);
    quoted += " \"" + item + "\"";
  }
  if (quotable && lodwen::SplitCommandLine(quoted, isLead) != items) {
    PrintBytes("line", line);
    PrintBytes("quoted again", quoted);
    lodwen::fuzz::Fail("quoting every item gives the same items back");
  }
  return 0;
}
