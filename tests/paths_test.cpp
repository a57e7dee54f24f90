#include "core/paths.h"

#include <gtest/gtest.h>

namespace lodwen {
namespace {

TEST(WindowsLoadPath, JoinsTheDirectoryPartAndTheEntryName) {
  struct Case {
    std::string argument, entry, loadPath;
  };
  const Case cases[] = {
      {"C:\\docs\\a.txt", "A.txt", "C:\\docs\\A.txt"},
      {"C:\\a.txt", "a.txt", "C:\\\\a.txt"},  // the drive root keeps its doubled slash
      {"docs\\a.txt", "a.txt", "docs\\a.txt"},
      {"C:\\docs\\*.txt", "first.txt", "C:\\docs\\first.txt"},
      {"\\\\server\\share\\a.txt", "a.txt", "\\\\server\\share\\a.txt"},
      {"C:\\docs\\\\a.txt", "a.txt", "C:\\docs\\\\\\a.txt"},  // a doubled slash stays
      // A bare name is read from the current directory, not the drive root.
      {"a.txt", "a.txt", "a.txt"},
      // The root of the current drive is not turned into a network path.
      {"\\a.txt", "a.txt", "\\a.txt"},
      // "/" separates like "\".
      {"C:/docs/a.txt", "a.txt", "C:/docs\\a.txt"},
      {"C:a.txt", "a.txt", "C:\\a.txt"},
      // A double-byte name whose second byte is "\" (0x95 0x5C) is one character.
      {"C:\\\x95\x5c\\a.txt", "a.txt", "C:\\\x95\x5c\\a.txt"},
      {"C:\\docs\\\x95\x5c.txt", "\x95\x5c.txt", "C:\\docs\\\x95\x5c.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsLoadPath(c.argument, c.entry, IsCp932LeadByte), c.loadPath) << c.argument;
  }
}

TEST(PosixLoadPath, ReplacesTheLastComponent) {
  EXPECT_EQ(PosixLoadPath("/home/u/a*.txt", "ab.txt"), "/home/u/ab.txt");
  EXPECT_EQ(PosixLoadPath("a.txt", "a.txt"), "a.txt");
  EXPECT_EQ(PosixLoadPath("/a.txt", "a.txt"), "/a.txt");
  EXPECT_EQ(PosixLoadPath("dir/", ""), "dir/");
}

TEST(LastSeparator, StepsOverDoubleByteCharacters) {
  EXPECT_EQ(LastSeparator("a\\b", "\\", IsCp932LeadByte), 2u);
  EXPECT_EQ(LastSeparator("\x95\x5c", "\\", IsCp932LeadByte), 0u);
  EXPECT_EQ(LastSeparator("\x95\x5c", "\\", NoLeadBytes), 2u);
  EXPECT_EQ(LastSeparator("\x95", "\\", IsCp932LeadByte), 0u);  // a cut-off lead byte
}

}  // namespace
}  // namespace lodwen
