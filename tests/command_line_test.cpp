#include "app/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lodwen {
namespace {

using ::testing::ElementsAreArray;
using namespace std::string_literals;

TEST(CommandLineArguments, SplitsLikeTheWindowsProgramDoes) {
  struct Case {
    std::string line;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"lodwen.exe", {}},
      {"lodwen.exe   ", {}},
      {"\"C:\\Program Files\\lodwen.exe\" a.txt", {"a.txt"}},
      {"lodwen.exe C:\\My Files\\a.txt", {"C:\\My", "Files\\a.txt"}},
      {"lodwen.exe \"C:\\My Files\\a.txt\" b", {"C:\\My Files\\a.txt", "b"}},
      {"lodwen.exe a\"b c\"d e", {"ab cd", "e"}},    // quotes open a stretch mid-item
      {"lodwen.exe \"\" a \"\"\"\" b", {"a", "b"}},  // "" pairs are skipped before items
      {"lodwen.exe a\"\"b", {"ab"}},                 // inside an item they vanish
      {"lodwen.exe \"a b", {"a b"}},                 // unclosed quote runs to the end
      {"lodwen.exe \"\" ", {}},
      {"lodwen.exe\t\x01\x1f"
       "a\x7f",
       {"a\x7f"}},                  // 0x01-0x20 separate items
      {"lodwen.exe a\0b"s, {"a"}},  // a NUL ends the line
      {"lodwen.exe \" \"", {" "}},
      // A double-byte character is one character even when its second byte
      // is not a valid one: a quote or blank there does not act.
      {"lodwen.exe \x81\" x\"", {"\x81\"", "x"}},
      {"lodwen.exe \"\x81\" x\"", {"\x81\" x"}},
      {"lodwen.exe \x81 b", {"\x81 b"}},
      {"lodwen.exe \x83\x5c\\a", {"\x83\x5c\\a"}},
      {"lodwen.exe a\x81", {"a\x81"}},  // a lead byte at the very end
  };
  for (const auto& c : cases) {
    EXPECT_THAT(CommandLineArguments(c.line, IsCp932LeadByte), ElementsAreArray(c.arguments))
        << testing::PrintToString(c.line);
  }
}

TEST(SplitCommandLine, KeepsTheProgramFirst) {
  EXPECT_THAT(SplitCommandLine("\"C:\\a b\\x.exe\" y", IsCp932LeadByte),
              ElementsAreArray({"C:\\a b\\x.exe", "y"}));
  EXPECT_THAT(SplitCommandLine("x \x81 y", NoLeadBytes), ElementsAreArray({"x", "\x81", "y"}));
}

}  // namespace
}  // namespace lodwen
