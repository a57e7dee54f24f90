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

// Past MAX_PATH a file is reached through the "\\?\" form, which Windows
// takes as it is: each kind of full path keeps its root there, and a device
// path stays in the device namespace rather than becoming a share's name.
TEST(ExtendedLengthPath, KeepsEachKindOfPathsRoot) {
  struct Case {
    std::wstring full, extended;
  };
  const Case cases[] = {
      {L"C:\\docs\\a.txt", L"\\\\?\\C:\\docs\\a.txt"},
      {L"\\\\server\\share\\a.txt", L"\\\\?\\UNC\\server\\share\\a.txt"},
      // Already past the parsing: as it is.
      {L"\\\\?\\C:\\docs\\a.txt", L"\\\\?\\C:\\docs\\a.txt"},
      {L"\\\\?\\UNC\\server\\share\\a.txt", L"\\\\?\\UNC\\server\\share\\a.txt"},
      // The device namespace, parsed already: the same names under "\\?\",
      // which lifts MAX_PATH where "\\.\" does not.
      {L"\\\\.\\C:\\docs\\a.txt", L"\\\\?\\C:\\docs\\a.txt"},
      {L"\\\\.\\UNC\\server\\share\\a.txt", L"\\\\?\\UNC\\server\\share\\a.txt"},
      {L"\\\\.\\Volume{0d1f7c1e-1111-2222-3333-444455556666}\\a.txt",
       L"\\\\?\\Volume{0d1f7c1e-1111-2222-3333-444455556666}\\a.txt"},
      // A server whose name merely begins with a dot is a share.
      {L"\\\\.host\\share\\a.txt", L"\\\\?\\UNC\\.host\\share\\a.txt"},
      {L"\\\\?host\\share\\a.txt", L"\\\\?\\UNC\\?host\\share\\a.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtendedLengthPath(c.full), c.extended) << std::string(c.full.begin(), c.full.end());
  }
}

TEST(LastSeparator, StepsOverDoubleByteCharacters) {
  EXPECT_EQ(LastSeparator("a\\b", "\\", IsCp932LeadByte), 2u);
  EXPECT_EQ(LastSeparator("\x95\x5c", "\\", IsCp932LeadByte), 0u);
  EXPECT_EQ(LastSeparator("\x95\x5c", "\\", NoLeadBytes), 2u);
  EXPECT_EQ(LastSeparator("\x95", "\\", IsCp932LeadByte), 0u);  // a cut-off lead byte
}

}  // namespace
}  // namespace lodwen
