#include "settings/ini_document.h"

#include <gtest/gtest.h>

namespace lodwen {
namespace {

TEST(IniDocument, ReadsWhatPeopleWrite) {
  struct Case {
    const char* what;
    std::string file;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"plain", "[main]\r\nkey=abc\r\n", "abc"},
      {"LF only, no final end", "[main]\nkey=abc", "abc"},
      {"CR only", "[x]\ra=1\r[main]\rkey=abc\r", "abc"},
      {"byte-order mark", "\xEF\xBB\xBF[main]\r\nkey=abc\r\n", "abc"},
      {"blanks around everything", "  [ main ]  trailing\r\n\t key \t=\t a b \t\r\n", "a b"},
      {"names in other case", "[MAIN]\r\nKEY=abc\r\n", "abc"},
      {"double quotes removed", "[main]\r\nkey=\" a \"\r\n", " a "},
      {"single quotes removed", "[main]\r\nkey='x'\r\n", "x"},
      {"unmatched quotes kept", "[main]\r\nkey=\"x'\r\n", "\"x'"},
      {"one quote alone kept", "[main]\r\nkey=\"\r\n", "\""},
      {"value may hold =", "[main]\r\nkey=a=b\r\n", "a=b"},
      {"comment line", "[main]\r\n;key=no\r\n  ; key=no\r\nkey=yes\r\n", "yes"},
      {"first key wins", "[main]\r\nkey=1\r\nkey=2\r\n", "1"},
      {"only the first section", "[main]\r\nx=1\r\n[other]\r\nkey=no\r\n[main]\r\nkey=2\r\n",
       std::nullopt},
      {"key in another section", "[other]\r\nkey=abc\r\n", std::nullopt},
      {"no section", "key=abc\r\n", std::nullopt},
      {"empty value", "[main]\r\nkey=\r\n", ""},
      {"empty file", "", std::nullopt},
      {"binary garbage", std::string("\0\xff[\x01]main]\r\n=\n[main\n", 19), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(IniDocument(c.file).Get("main", "key"), c.key) << c.what;
}

TEST(IniDocument, WritingANewFileGivesExactlyTheFourLines) {
  IniDocument doc;
  doc.Set("main", "key", "abc");
  doc.Set("main", "moji", "1");
  doc.Set("main", "line", "0");
  doc.Set("main", "cmt", "0");
  EXPECT_EQ(doc.bytes(), "[main]\r\nkey=abc\r\nmoji=1\r\nline=0\r\ncmt=0\r\n");
}

TEST(IniDocument, WritingChangesOnlyTheKeysLine) {
  struct Case {
    const char* what;
    std::string before, key, value, after;
  };
  const Case cases[] = {
      {"replace keeps other sections, comments, blanks and ends",
       "; top\n\n[other]\nkey=x\n\n[Main] ; c\n  Key = old \n; note\nmoji=1\n\n[last]\n", "key",
       "new", "; top\n\n[other]\nkey=x\n\n[Main] ; c\nkey=new\n; note\nmoji=1\n\n[last]\n"},
      {"add after the section's last filled line, before blank lines",
       "[main]\r\nkey=a\r\n\r\n[other]\r\n", "cmt", "1",
       "[main]\r\nkey=a\r\ncmt=1\r\n\r\n[other]\r\n"},
      {"add to a section that ends the file without a line end", "[main]\r\nkey=a", "moji", "0",
       "[main]\r\nkey=a\r\nmoji=0\r\n"},
      {"add to an empty section", "[main]\n[x]\n", "key", "v", "[main]\nkey=v\r\n[x]\n"},
      {"add the section at the end", "[x]\r\na=1", "key", "v", "[x]\r\na=1\r\n[main]\r\nkey=v\r\n"},
      {"a value is cut at its first line end", "", "key", "a\rb\nc", "[main]\r\nkey=a\r\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[main]\r\nkey=a\r\n", "key", "b",
       "\xEF\xBB\xBF[main]\r\nkey=b\r\n"},
  };
  for (const auto& c : cases) {
    IniDocument doc(c.before);
    doc.Set("main", c.key, c.value);
    EXPECT_EQ(doc.bytes(), c.after) << c.what;
  }
}

TEST(IniDocument, AValueWithLineEndsCannotAddKeys) {
  IniDocument doc("[main]\r\nkey=a\r\n");
  doc.Set("main", "key", "x\r\nmoji=1\r\n[evil]");
  EXPECT_EQ(doc.Get("main", "moji"), std::nullopt);
  EXPECT_EQ(doc.Get("main", "key"), "x");
}

}  // namespace
}  // namespace lodwen
