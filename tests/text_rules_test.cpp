// The line rules as the plain reference states them, and the key fold the
// search itself uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reference_report.h"
#include "search/text_rules.h"

namespace lodwen::reference {
namespace {

using ::testing::ElementsAreArray;
using namespace std::string_literals;

struct SplitCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(SplitLines, FollowsTheLineEndRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"\0abc"s, {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},          // LF CR ends one line and starts an empty one
      {"a\r\r\nb", {"a", "", "b"}},        // CR then CR LF
      {"\r\n\r\n", {"", ""}},              // a final terminator adds no empty line
      {"a\r\n\r\nkey", {"a", "", "key"}},  // empty lines still count
      {"ab\0cd\nef"s, {"ab"}},             // the first NUL ends the text
      {"ab\n\0cd"s, {"ab"}},
      {"\n", {""}},
      {"\t x \t", {"\t x \t"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(SplitLines(c.bytes), ElementsAreArray(c.lines)) << testing::PrintToString(c.bytes);
  }
}

TEST(TrimBlanks, RemovesEveryByteUpToSpaceFromBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\x01\x1f \x20", ""},
      {"\x00 a b \x1f"s, "a b"},
      {"\t'x\ty\t", "'x\ty"},
      {"\x21", "\x21"},
      {"\x7f a \xff", "\x7f a \xff"},  // DEL and high bytes are not blanks
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimBlanks(in), out) << in;
}

TEST(FoldUpper, FoldsOnlyAsciiLowerCaseLetters) {
  const std::pair<std::string, std::string> cases[] = {
      {"abz`{AZ09", "ABZ`{AZ09"},
      // A second byte of a double-byte character in a-z folds too; full-width
      // letters (0x82 0x81 is a full-width "a") do not.
      {"\x83\x61\x82\x81", "\x83\x41\x82\x81"},
      {"\xe1\xfa", "\xe1\xfa"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(FoldUpper(in), out) << in;
    EXPECT_EQ(lodwen::FoldKey(in), out) << in;  // the search's own fold of the key
  }
}

TEST(FindBytes, GivesTheOneBasedFirstPosition) {
  struct Case {
    std::string needle, haystack;
    std::size_t at;
  };
  const Case cases[] = {
      {"", "abc", 0},
      {"a", "", 0},
      {"", "", 0},
      {"abc", "xabcabc", 2},
      {"abc", "ab", 0},
      {"c", "abc", 3},
      {"abd", "abcabd", 4},
      {"\x41", "\x83\x41", 2},  // may start on a double-byte character's second byte
  };
  for (const auto& c : cases) EXPECT_EQ(FindBytes(c.needle, c.haystack), c.at) << c.needle;
}

}  // namespace
}  // namespace lodwen::reference
