/*
 * Checks BuildReport end to end against the fake file system. Each test adds files to the fake
 * world, runs a search with settings that BuildReport may change in place, and compares the report
 * text: the header, the key as it was held and CR LF, then one tab-separated entry per listed
 * line, or one count per file when line is set. Files are opened through the fake, whose opened
 * list records every load path, and failures come back as a thrown Error naming the file.
 */
#include "search/report.h"

#include <gtest/gtest.h>

#include "host/fake/fake_host.h"

namespace lodwen {
namespace {

using namespace std::string_literals;

const std::string kHeader = "\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9a";  // 検索： in UTF-8

// One row of the table test: the settings to run, the whole contents of the single file, and the
// report expected after the header line; `what` names the row in failure output.
struct ReportCase {
  const char* what;
  SearchSettings settings;
  std::string file;   // bytes of C:\d\f.txt
  std::string lines;  // expected report after the header line
};

class ReportTest : public ::testing::Test {
 protected:
  // Takes the settings by non-const reference because BuildReport can fold the held key, and
  // returns only the report's text form, with ReportEncodings left at its defaults.
  std::string Run(SearchSettings& settings, const std::vector<std::string>& arguments) {
    return BuildReport(settings, arguments, world.files, world.texts.reportHeader,
                       ReportEncodings{})
        .text.str();
  }
  fake::World world;
};

TEST_F(ReportTest, ListsOrCountsMatchingLines) {
  const ReportCase cases[] = {
      {"empty key lists nothing", {.key = ""}, "a\r\nb\r\n", ""},
      {"empty key counts zero", {.key = "", .line = true}, "a\r\nb\r\n", "f.txt\t0\r\n"},
      {"empty file", {.key = "a", .moji = true}, "", ""},
      {"empty file counts zero", {.key = "a", .moji = true, .line = true}, "", "f.txt\t0\r\n"},
      {"NUL first counts zero",
       {.key = "a", .moji = true, .line = true},
       "\0a\r\n"s,
       "f.txt\t0\r\n"},
      {"line numbers count empty lines",
       {.key = "key", .moji = true},
       "a\r\n\r\nkey\r\n",
       "f.txt\t3\tkey\r\n"},
      {"indented comment skipped", {.key = "key", .moji = true, .cmt = true}, "  'key\r\n", ""},
      {"comment listed when not skipped",
       {.key = "key", .moji = true},
       "  'key\r\n",
       "f.txt\t1\t'key\r\n"},
      {"case ignored",
       {.key = "abc"},
       "xABCx\r\nxabcx\r\nxAbx\r\n",
       "f.txt\t1\txABCx\r\nf.txt\t2\txabcx\r\n"},
      {"case respected", {.key = "abc", .moji = true}, "xABCx\r\nxabcx\r\n", "f.txt\t2\txabcx\r\n"},
      {"a TAB stands for a blank",
       {.key = "a b", .moji = true},
       "\ta\tb\t\r\n",
       "f.txt\t1\ta\tb\r\n"},
      {"a TAB in the key never matches", {.key = "a\tb", .moji = true}, "a\tb\r\n", ""},
      {"the key's leading blank needs an inner blank",
       {.key = " a", .moji = true},
       "a\r\nx a\r\n",
       "f.txt\t2\tx a\r\n"},
      {"text after NUL ignored", {.key = "b", .moji = true}, "ab\0b\r\nb\r\n"s, "f.txt\t1\tab\r\n"},
      {"counts lines, not occurrences",
       {.key = "a", .moji = true, .line = true},
       "aaa\r\nbab\r\nccc",
       "f.txt\t2\r\n"},
      {"lone CR and LF CR",
       {.key = "k", .moji = true},
       "k\rx\n\rk",
       "f.txt\t1\tk\r\nf.txt\t4\tk\r\n"},
      {"a comment mark inside the key's line",
       {.key = "'", .moji = true, .cmt = true},
       "a'b\r\n'a\r\n",
       "f.txt\t1\ta'b\r\n"},
      {"second byte of a double-byte character",
       {.key = "A", .moji = true},
       "\x83\x41\r\n",
       "f.txt\t1\t\x83\x41\r\n"},
  };
  // Each row replaces the file under the same path and runs on a fresh copy of its settings, so
  // one row's folded key never reaches the next; the expected header uses the row's key as
  // written.
  for (const auto& c : cases) {
    world.files.Add("C:\\d\\f.txt", c.file);
    SearchSettings held = c.settings;
    EXPECT_EQ(Run(held, {"C:\\d\\f.txt"}), kHeader + c.settings.key + "\r\n" + c.lines) << c.what;
  }
}

TEST_F(ReportTest, HeaderKeepsTheKeyAsHeldAndTheHeldKeyIsFolded) {
  // The header shows the key as held even when the search folds it.
  world.files.Add("C:\\d\\f.txt", "ABC\r\n");
  SearchSettings held{.key = "abc"};
  EXPECT_EQ(Run(held, {"C:\\d\\f.txt"}), kHeader + "abc\r\nf.txt\t1\tABC\r\n");
  // Without moji the key is upper-cased in place, so anything that later uses these settings sees
  // ABC.
  EXPECT_EQ(held.key, "ABC");

  SearchSettings respected{.key = "abc", .moji = true};
  Run(respected, {"C:\\d\\f.txt"});
  EXPECT_EQ(respected.key, "abc");
}

// A short name and a wildcard both resolve through the entry table to the stored name. The report
// uses that name, the file is opened at the load path built from it, and a repeated argument is
// searched and reported again.
TEST_F(ReportTest, ReportsUnderTheStoredEntryNameAndReadsFromTheLoadPath) {
  world.files.entries["C:\\docs\\LONGNA~1.TXT"] = "Long name.txt";
  world.files.entries["C:\\docs\\*.txt"] = "first.txt";
  world.files.Add("C:\\docs\\Long name.txt", "key\r\n");
  world.files.Add("C:\\docs\\first.txt", "a key\r\n");
  SearchSettings held{.key = "key", .moji = true};
  EXPECT_EQ(
      Run(held, {"C:\\docs\\LONGNA~1.TXT", "C:\\docs\\*.txt", "C:\\docs\\LONGNA~1.TXT"}),
      kHeader + "key\r\nLong name.txt\t1\tkey\r\nfirst.txt\t1\ta key\r\nLong name.txt\t1\tkey\r\n");
  EXPECT_EQ(world.files.opened,
            (std::vector<std::string>{"C:\\docs\\Long name.txt", "C:\\docs\\first.txt",
                                      "C:\\docs\\Long name.txt"}));
}

// Arguments are searched in order and the first unreadable file ends the whole run with no report.
// The missing third file is never opened, so only two opens are recorded.
TEST_F(ReportTest, FailsWholeAtTheFirstFileThatCannotBeRead) {
  world.files.Add("C:\\d\\a.txt", "abc\r\n");
  world.files.Add("C:\\d\\b.txt", "abc\r\n");
  world.files.unreadable.insert("C:\\d\\b.txt");
  SearchSettings held{.key = "abc"};
  try {
    Run(held, {"C:\\d\\a.txt", "C:\\d\\b.txt", "C:\\d\\missing.txt"});
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab C:\\d\\b.txt "
              "\xe3\x81\xaf\xe9\x96\x8b\xe3\x81\x91\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93");
  }
  EXPECT_EQ(held.key, "ABC");  // folded by the file read before the failure
  EXPECT_EQ(world.files.opened.size(), 2u);
}

// The key is folded only once a file has been read, so a failure on the first file leaves it as
// held.
TEST_F(ReportTest, KeyStaysAsHeldWhenTheFirstFileFails) {
  SearchSettings held{.key = "abc"};
  EXPECT_THROW(Run(held, {"C:\\d\\missing.txt"}), Error);
  EXPECT_EQ(held.key, "abc");
}

// The message quotes the argument itself, between spaces, because no entry name was found for it.
TEST_F(ReportTest, AnArgumentMatchingNoEntryNamesTheArgument) {
  SearchSettings held{.key = "a", .moji = true};
  try {
    Run(held, {"nothing*.txt"});
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find(" nothing*.txt "), std::string::npos) << error.what();
  }
}

// A 3 MB line with the key near its end, read 64 KB at a time, is listed whole under its number,
// and the final line, which has no line end, is still searched.
TEST_F(ReportTest, LinesLongerThanEveryReadSurvive) {
  const std::string longLine = std::string(3 << 20, 'x') + "key" + std::string(5, 'y');
  world.files.Add("C:\\d\\f.txt", "a\r\n" + longLine + "\r\nkey");
  world.files.readSize = 1 << 16;
  SearchSettings held{.key = "key", .moji = true};
  EXPECT_EQ(Run(held, {"C:\\d\\f.txt"}),
            kHeader + "key\r\nf.txt\t2\t" + longLine + "\r\nf.txt\t3\tkey\r\n");
}

}  // namespace
}  // namespace lodwen
