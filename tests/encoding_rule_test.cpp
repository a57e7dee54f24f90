// The encoding rule: UTF-8 validity and its repair, text decoded with U+FFFD,
// the key's forms, each file's encoding as the Linux program follows it and
// as the Windows program notes it, and what the rule costs in reads and
// conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "encoding/decode.h"
#include "encoding/utf8_check.h"
#include "host/fake/fake_host.h"
#include "random_run.h"
#include "reference_report.h"
#include "search/encoding_search.h"
#include "search/report.h"
#include "settings_rows.h"

namespace lodwen {
namespace {

using namespace std::string_literals;

const std::string kFffd = "\xEF\xBF\xBD";
const std::string kHeader = "\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9a";  // 検索： in UTF-8
// Japanese in code page 932, written from iconv's answers.
const std::string kNihonSjis = "\x93\xfa\x96\x7b";    // 日本
const std::string kKensakuSjis = "\x8c\x9f\x8d\xf5";  // 検索

std::string Utf16Le(const std::string& utf8) {
  IconvConverter converter;
  std::string out;
  EXPECT_TRUE(converter.Convert(utf8, TextEncoding::kUtf8, TextEncoding::kUtf16Le, out));
  return out;
}
std::string Utf16Be(const std::string& utf8) {
  IconvConverter converter;
  std::string out;
  EXPECT_TRUE(converter.Convert(utf8, TextEncoding::kUtf8, TextEncoding::kUtf16Be, out));
  return out;
}

// Whether the validator finds `bytes` UTF-8 up to its first NUL, fed in two
// pieces cut at `cut`.
bool ValidFedAt(const std::string& bytes, std::size_t cut) {
  Utf8Validator validator;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  validator.Feed(p, cut);
  validator.Feed(p + cut, bytes.size() - cut);
  validator.Finish();
  return !validator.Invalid();
}

TEST(Utf8Validity, UpToTheFirstNulInAnyPiecesAndRepairedAsGLibShowsNames) {
  const std::string ascii(100, 'a');
  std::string japanese;  // sequences across every place of a vector block
  for (int i = 0; i < 30; ++i) japanese += "日本\xF0\x9F\x98\x80 é";
  struct Case {
    const char* what;
    std::string bytes;
    bool validUpToNul;
    std::string repaired;  // "" for: the bytes themselves
  } cases[] = {
      {"empty", "", true, ""},
      {"Japanese", "日本語", true, ""},
      {"four bytes", "\xF0\x9F\x98\x80", true, ""},
      {"a sequence cut off by the end", "日\xE6\x9C", false, "日" + kFffd + kFffd},
      {"a sequence cut off by a NUL", "\xE6\x9C\0x"s, false, kFffd + kFffd + "\0x"s},
      {"a bad byte after the NUL does not count", "abc\0\xFF"s, true, "abc\0"s + kFffd},
      {"a stray continuation byte", "a\x80z", false, "a" + kFffd + "z"},
      {"a lead before an ASCII byte", "\xE6\x9Cx", false, kFffd + kFffd + "x"},
      {"overlong", "\xC0\xAF", false, kFffd + kFffd},
      {"overlong of three", "\xE0\x80\xAF", false, kFffd + kFffd + kFffd},
      {"a surrogate", "\xED\xA0\x80", false, kFffd + kFffd + kFffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},
      {"F5 and above", "\xF5\x80", false, kFffd + kFffd},
      {"a bad byte deep in ASCII", ascii + "\xFF" + ascii, false, ascii + kFffd + ascii},
      {"a NUL deep in ASCII, then a bad byte", ascii + "\0"s + "\xFF", true, ascii + "\0"s + kFffd},
      {"code page 932", kNihonSjis, false, ""},
      {"long Japanese", japanese, true, ""},
      {"long Japanese with a surrogate inside", japanese + "\xED\xBF\xBF" + japanese, false,
       japanese + kFffd + kFffd + kFffd + japanese},
      {"long Japanese cut short", japanese + "\xF0\x9F\x98", false,
       japanese + kFffd + kFffd + kFffd},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      ASSERT_EQ(ValidFedAt(c.bytes, cut), c.validUpToNul) << c.what << ", cut at " << cut;
    }
    EXPECT_EQ(reference::IsUtf8UpToNul(c.bytes), c.validUpToNul) << c.what;
    for (const Utf8Check check : {Utf8Check::kScalar, Utf8Check::kSsse3, Utf8Check::kAvx2}) {
      if (!Utf8CheckSupported(check)) continue;
      // Whole, and from each byte on, so that every place in a vector block is met.
      for (std::size_t from = 0; from <= c.bytes.size(); ++from) {
        const std::string rest = c.bytes.substr(from);
        ASSERT_EQ(IsValidUtf8With(check, rest), IsValidUtf8(rest))
            << c.what << " from " << from << " by way " << static_cast<int>(check);
      }
    }
    std::string repaired;
    AppendValidUtf8(c.bytes, repaired);
    const std::string expected = c.repaired.empty() && c.validUpToNul ? c.bytes : c.repaired;
    if (!expected.empty() || c.bytes.empty()) {
      EXPECT_EQ(repaired, expected) << c.what;
      EXPECT_EQ(reference::ValidUtf8(c.bytes), expected) << c.what;
      EXPECT_EQ(IsValidUtf8(c.bytes), repaired == c.bytes) << c.what;
    }
  }
}

TEST(Utf8Validity, TheFirstThreeBytesFedTellTheMark) {
  for (std::size_t cut = 0; cut <= 4; ++cut) {
    const std::string marked = "\xEF\xBB\xBFx";
    Utf8Validator validator;
    const auto* p = reinterpret_cast<const unsigned char*>(marked.data());
    validator.Feed(p, cut);
    validator.Feed(p + cut, marked.size() - cut);
    EXPECT_TRUE(validator.StartsWithUtf8Mark()) << cut;
  }
  Utf8Validator plain;
  plain.Feed(reinterpret_cast<const unsigned char*>("x\xEF\xBB\xBF"), 4);
  EXPECT_FALSE(plain.StartsWithUtf8Mark());
}

TEST(Decoding, WhatDoesNotDecodeBecomesOneReplacementPerCharacter) {
  fake::Converter converter;
  struct Case {
    const char* what;
    TextEncoding from;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"code page 932", TextEncoding::kCp932, kNihonSjis + "ok", "日本ok"},
      {"a lead byte at the end", TextEncoding::kCp932, "a\x93", "a" + kFffd},
      {"a lead byte before a byte that trails nothing", TextEncoding::kCp932, "\x93\x20x",
       kFffd + " x"},
      {"a pair that maps to nothing: one replacement", TextEncoding::kCp932, "\x85\x40z",
       kFffd + "z"},
      {"a byte that is no character", TextEncoding::kCp932, "a\xFF" + kNihonSjis,
       "a" + kFffd + "日本"},
      {"the user-defined area, as the system maps it", TextEncoding::kCp932, "\xF0\x40",
       "\xEE\x80\x80"},
      {"UTF-16LE", TextEncoding::kUtf16Le, Utf16Le("日本 x"), "日本 x"},
      {"UTF-16LE surrogate pair", TextEncoding::kUtf16Le, Utf16Le("\xF0\x9F\x98\x80"),
       "\xF0\x9F\x98\x80"},
      {"UTF-16LE lone high surrogate", TextEncoding::kUtf16Le,
       "\x3D\xD8"
       "a\0"s,
       kFffd + "a"},
      {"UTF-16LE lone low surrogate", TextEncoding::kUtf16Le, "a\0\x00\xDC"s, "a" + kFffd},
      {"UTF-16LE high surrogate at the end", TextEncoding::kUtf16Le, "a\0\x3D\xD8"s, "a" + kFffd},
      {"UTF-16LE odd length", TextEncoding::kUtf16Le, "a\0b"s, "a" + kFffd},
      {"UTF-16BE", TextEncoding::kUtf16Be, Utf16Be("日本") + "\xDC\x00"s, "日本" + kFffd},
      {"UTF-8 repaired", TextEncoding::kUtf8, "a\xFF日", "a" + kFffd + "日"},
  };
  for (const Case& c : cases) {
    std::string utf8;
    AppendDecoded(c.bytes, c.from, TextEncoding::kUtf8, converter, utf8);
    EXPECT_EQ(utf8, c.utf8) << c.what;
    if (c.from != TextEncoding::kUtf8) {
      EXPECT_EQ(reference::DecodeChars(c.bytes, c.from, converter), c.utf8) << c.what;
    }
    std::string utf16;
    AppendDecoded(c.bytes, c.from, TextEncoding::kUtf16Le, converter, utf16);
    EXPECT_EQ(utf16, Utf16Le(c.utf8)) << c.what << " as UTF-16";
  }
}

TEST(Decoding, ALongTextWithOneBadByteCostsFewConversions) {
  fake::Converter converter;
  std::string text;
  for (int i = 0; i < 4000; ++i) text += kNihonSjis;
  text[2001] = '\xFF';  // a trail byte: the lead before it and it are bad alone
  std::string utf8;
  AppendDecoded(text, TextEncoding::kCp932, TextEncoding::kUtf8, converter, utf8);
  std::string expected;
  for (int i = 0; i < 4000; ++i) expected += i == 500 ? kFffd + kFffd + "本" : "日本";
  EXPECT_EQ(utf8, expected);
  // The whole, the runs, and one run character by character.
  EXPECT_LT(converter.asked.size(), 2u + text.size() / 256 + 256) << converter.asked.size();
}

// A text cut where CharactersEnd says decodes as the whole does, wherever
// the cut is asked for: inside pairs, surrogate pairs, UTF-8 sequences, runs
// of bytes that do not decode; and the cut comes within a character of it.
TEST(Decoding, ATextCutAtCharactersEndDecodesAsTheWhole) {
  fake::Converter converter;
  const std::string lead = "\x93";
  const struct Case {
    const char* what;
    TextEncoding from;
    std::string bytes;
  } cases[] = {
      {"code page 932 pairs, kana, bad bytes", TextEncoding::kCp932,
       kNihonSjis + "a\xB1" + lead + " " + kKensakuSjis + "\x85\x40" + lead + lead + "\xFA" +
           kNihonSjis + lead},
      {"pairs whose trail bytes are lead bytes", TextEncoding::kCp932,
       "\x93\x93\x93\x93\x93\xfa\x93\x93"},
      {"UTF-8 of one to four bytes, strays, cut sequences", TextEncoding::kUtf8,
       "a\xC3\xA9日\xF0\x9F\x98\x80\x80\x80\x80\x80\xE6\xA4z\xF0\x9F\x98" + "本"s},
      {"UTF-16LE with pairs and lone surrogates", TextEncoding::kUtf16Le,
       Utf16Le("日\xF0\x9F\x98\x80"
               "a") +
           "\x3D\xD8" + "b\0\x00\xDC"s + Utf16Le("本") + "c"},
      {"UTF-16BE", TextEncoding::kUtf16Be, Utf16Be("\xF0\x9F\x98\x80日本")},
  };
  for (const Case& c : cases) {
    std::string whole;
    AppendDecoded(c.bytes, c.from, TextEncoding::kUtf8, converter, whole);
    for (std::size_t atLeast = 0; atLeast <= c.bytes.size() + 1; ++atLeast) {
      const std::size_t end = CharactersEnd(c.bytes, c.from, atLeast);
      ASSERT_LE(end, c.bytes.size()) << c.what << " at " << atLeast;
      EXPECT_GE(end, std::min(atLeast, c.bytes.size())) << c.what << " at " << atLeast;
      EXPECT_LT(end, atLeast + 4) << c.what << " at " << atLeast;
      std::string cut;
      AppendDecoded(std::string_view(c.bytes).substr(0, end), c.from, TextEncoding::kUtf8,
                    converter, cut);
      AppendDecoded(std::string_view(c.bytes).substr(end), c.from, TextEncoding::kUtf8, converter,
                    cut);
      EXPECT_EQ(cut, whole) << c.what << " cut at " << end << " for " << atLeast;
    }
  }
}

// A line of many megabytes is converted a bounded stretch at a time, never
// whole (which took several times its size at once), and still comes out
// exactly: the Linux text from a Shift-JIS file, and the Windows program's
// Unicode form of its own code page's line.
TEST(HugeLine, ConvertedInBoundedStretchesAndWhole) {
  std::string line = "key ", utf8 = "key ";
  for (int i = 0; i < 700000; ++i) {
    // Pairs and a half-width kana, which grows threefold; one kana in mid-line
    // replaced by a byte that is no character.
    line += kKensakuSjis + (i == 599999 ? "\xFF" : "\xB1");
    utf8 += i == 599999 ? "検索" + kFffd : "検索ｱ";
  }
  const std::string entries = "\r\nlong.txt\t1\t" + utf8 + "\r\n";
  // The entry written as the search writes it (straight to the writer: the
  // fake files feed the search in small reads, which a line this long makes
  // slow).
  const struct Case {
    const char* what;
    FileEncodings encodings;
    const Texts& texts;
    TextEncoding own;
  } cases[] = {
      {"followed, into UTF-8", FileEncodings::kFollowed, Utf8Texts(), TextEncoding::kUtf8},
      {"noted, into UTF-16LE", FileEncodings::kNoted, Cp932Texts(), TextEncoding::kCp932},
  };
  for (const Case& c : cases) {
    fake::World world(c.texts);
    world.converter.asked.clear();
    ReportWriter writer(EntryKind::kListing, FormsFor(c.encodings), c.own, &world.converter);
    writer.Header(world.texts.reportHeader, "key");
    writer.BeginFile("long.txt", "");
    writer.Entry(1, line);
    writer.EndFile({TextEncoding::kCp932});
    const Report report = writer.Take();
    const std::string text =
        c.encodings == FileEncodings::kFollowed ? report.text.str() : report.utf16->str();
    std::size_t largest = 0;
    for (const std::string& asked : world.converter.asked) {
      largest = std::max(largest, asked.size());
    }
    EXPECT_LT(largest, line.size() / 3) << c.what;
    const std::string expected = kHeader + "key" + entries;
    EXPECT_TRUE(text == (c.encodings == FileEncodings::kFollowed ? expected : Utf16Le(expected)))
        << c.what;
  }
}

TEST(KeyForms, TheKeyInEachEncodingOrNone) {
  fake::Converter converter;
  struct Case {
    const char* what;
    std::string typed;
    TextEncoding own;
    bool caseSensitive;
    std::optional<std::string> utf8, cp932;
  } cases[] = {
      {"ASCII is both", "Key", TextEncoding::kUtf8, true, "Key", "Key"},
      {"ASCII folded", "Key", TextEncoding::kUtf8, false, "KEY", "KEY"},
      {"Japanese", "検索", TextEncoding::kUtf8, true, "検索", kKensakuSjis},
      {"no code page 932 form", "caf\xC3\xA9", TextEncoding::kUtf8, true, "caf\xC3\xA9",
       std::nullopt},
      {"the yen sign, which glibc writes as a backslash", "\xC2\xA5", TextEncoding::kUtf8, true,
       "\xC2\xA5", std::nullopt},
      {"bytes that are not UTF-8 are searched as typed", "\xFF", TextEncoding::kUtf8, true, "\xFF",
       std::nullopt},
      // ヂ is 83 61 in code page 932: folded byte by byte, as its lines are.
      {"the code page 932 form folded bytewise", "ヂx", TextEncoding::kUtf8, false, "ヂX",
       "\x83\x41X"},
      {"typed in code page 932", kKensakuSjis, TextEncoding::kCp932, true, "検索", kKensakuSjis},
      {"code page 932 that does not decode", "\x85\x40", TextEncoding::kCp932, true, std::nullopt,
       "\x85\x40"},
  };
  for (const Case& c : cases) {
    const KeyForms forms = KeyFormsOf(c.typed, c.own, c.caseSensitive, converter);
    EXPECT_EQ(forms.utf8, c.utf8) << c.what;
    EXPECT_EQ(forms.cp932, c.cp932) << c.what;
  }
  converter.asked.clear();
  KeyFormsOf("plain ascii", TextEncoding::kUtf8, false, converter);
  EXPECT_TRUE(converter.asked.empty());
}

class EncodingRuleTest : public ::testing::Test {
 protected:
  // The Linux program's clipboard text for these files, as arguments in order.
  std::string Followed(SearchSettings settings, const std::vector<std::string>& arguments) {
    return BuildReport(settings, arguments, world.files, world.texts.reportHeader,
                       {FileEncodings::kFollowed, TextEncoding::kUtf8, &world.converter})
        .text.str();
  }
  fake::World world;
};

TEST_F(EncodingRuleTest, EachFileIsSearchedAndListedInItsOwnEncoding) {
  const std::string jp = "日本";
  struct Case {
    const char* what;
    std::string file;
    SearchSettings settings;
    std::string lines;  // the expected text after the header line
  } cases[] = {
      {"UTF-8", "a\r\n 日本 の key \r\n", {.key = jp, .moji = true}, "f.txt\t2\t日本 の key\r\n"},
      {"Shift-JIS: the key's code page 932 form, the line decoded",
       "x\r\n" + kNihonSjis + " key\r\n",
       {.key = jp, .moji = true},
       "f.txt\t2\t日本 key\r\n"},
      {"Shift-JIS with a stray byte",
       kNihonSjis + "\xFF!\r\n",
       {.key = jp, .moji = true},
       "f.txt\t1\t日本" + kFffd + "!\r\n"},
      {"an ASCII key in Shift-JIS",
       kNihonSjis + " key\r\nkey\r\n",
       {.key = "KEY"},
       "f.txt\t1\t日本 key\r\nf.txt\t2\tkey\r\n"},
      {"the UTF-8 bytes of the key in a Shift-JIS file are not it",
       "日本\r\n" + kNihonSjis + "\r\n",
       {.key = jp, .moji = true},
       "f.txt\t2\t日本\r\n"},
      {"a key with no code page 932 form finds nothing in Shift-JIS",
       "caf\xC3\xA9\r\n\xFF\r\n",
       {.key = "caf\xC3\xA9", .moji = true},
       ""},
      {"... but in UTF-8",
       "caf\xC3\xA9\r\n",
       {.key = "caf\xC3\xA9", .moji = true},
       "f.txt\t1\tcaf\xC3\xA9\r\n"},
      {"a NUL before the bad byte: UTF-8",
       "日本\r\n\0\xFF"s,
       {.key = jp, .moji = true},
       "f.txt\t1\t日本\r\n"},
      {"an empty file counts 0", "", {.key = jp, .moji = true, .line = true}, "f.txt\t0\r\n"},
      {"Shift-JIS counted",
       kNihonSjis + "\r\n" + kNihonSjis + "x\r\n",
       {.key = jp, .moji = true, .line = true},
       "f.txt\t2\r\n"},
      {"the UTF-8 mark is no part of line 1",
       "\xEF\xBB\xBF 日本\r\n",
       {.key = jp, .moji = true},
       "f.txt\t1\t日本\r\n"},
      {"after the mark, a comment is one",
       "\xEF\xBB\xBF'日本\r\n日本\r\n",
       {.key = jp, .moji = true, .cmt = true},
       "f.txt\t2\t日本\r\n"},
      {"a marked UTF-8 file stays UTF-8 with a bad byte",
       "\xEF\xBB\xBF日本\xFF\r\n",
       {.key = jp, .moji = true},
       "f.txt\t1\t日本" + kFffd + "\r\n"},
      {"UTF-16LE with CR LF",
       "\xFF\xFE" + Utf16Le("a\r\n\r\n 日本 key\r\nz"),
       {.key = jp, .moji = true},
       "f.txt\t3\t日本 key\r\n"},
      {"UTF-16BE, lone CR and LF",
       "\xFE\xFF" + Utf16Be("a\r日本\nb日本"),
       {.key = jp, .moji = true},
       "f.txt\t2\t日本\r\nf.txt\t3\tb日本\r\n"},
      {"UTF-16LE of odd length",
       "\xFF\xFE" + Utf16Le("日本") + "x",
       {.key = jp, .moji = true},
       "f.txt\t1\t日本" + kFffd + "\r\n"},
      {"UTF-16LE lone surrogates",
       "\xFF\xFE" + Utf16Le("日本") + "\x00\xDC"s + Utf16Le("z"),
       {.key = jp, .moji = true},
       "f.txt\t1\t日本" + kFffd + "z\r\n"},
      {"a NUL in UTF-16 ends the text",
       "\xFF\xFE" + Utf16Le("日本\r\n") + "\0\0"s + Utf16Le("日本"),
       {.key = jp, .moji = true},
       "f.txt\t1\t日本\r\n"},
      {"UTF-16 case folding",
       "\xFF\xFE" + Utf16Le("日本 Key"),
       {.key = "key"},
       "f.txt\t1\t日本 Key\r\n"},
  };
  for (const Case& c : cases) {
    world.files.contents.clear();
    world.files.Add("C:\\d\\f.txt", c.file);
    EXPECT_EQ(Followed(c.settings, {"C:\\d\\f.txt"}), kHeader + c.settings.key + "\r\n" + c.lines)
        << c.what;
    SearchSettings held = c.settings;
    EXPECT_EQ(reference::FollowedReport(held, {{"f.txt", c.file}}, kHeader, world.converter),
              kHeader + c.settings.key + "\r\n" + c.lines)
        << c.what << " (reference)";
  }
}

TEST_F(EncodingRuleTest, FilesInThreeEncodingsSideBySideAndANameThatIsNotUtf8) {
  world.files.Add("C:\\d\\u8.txt", "日本 one\r\n");
  world.files.Add("C:\\d\\sj.txt", kNihonSjis + " two\r\n");
  world.files.Add("C:\\d\\u16.txt", "\xFF\xFE" + Utf16Le("x\r\n日本 three\r\n"));
  world.files.Add("C:\\d\\caf\xE9.txt", "日本 four\r\n");
  EXPECT_EQ(Followed({.key = "日本"},
                     {"C:\\d\\u8.txt", "C:\\d\\sj.txt", "C:\\d\\u16.txt", "C:\\d\\caf\xE9.txt"}),
            kHeader +
                "日本\r\nu8.txt\t1\t日本 one\r\nsj.txt\t1\t日本 two\r\nu16.txt\t2\t日本 three\r\n"
                "caf" +
                kFffd + ".txt\t1\t日本 four\r\n");
}

TEST_F(EncodingRuleTest, AFileIsReadOnceUnlessAJapaneseKeyMeetsShiftJis) {
  world.files.Add("C:\\d\\u8.txt", "日本 key\r\n");
  world.files.Add("C:\\d\\sj.txt", kNihonSjis + " key\r\n");
  world.files.Add("C:\\d\\u16.txt", "\xFF\xFE" + Utf16Le("日本 key"));
  struct Case {
    std::string key;
    std::string file;
    std::size_t opened;
  } cases[] = {
      {"key", "u8.txt", 1},  {"key", "sj.txt", 1},  {"key", "u16.txt", 1},
      {"日本", "u8.txt", 1}, {"日本", "sj.txt", 2}, {"日本", "u16.txt", 1},
  };
  for (const Case& c : cases) {
    for (const bool counts : {false, true}) {
      world.files.opened.clear();
      const std::string text =
          Followed({.key = c.key, .moji = true, .line = counts}, {"C:\\d\\" + c.file});
      EXPECT_NE(text.find(c.file + (counts ? "\t1" : "\t1\t")), std::string::npos) << text;
      EXPECT_EQ(world.files.opened.size(), c.opened) << c.key << " in " << c.file;
    }
  }
}

TEST_F(EncodingRuleTest, AnAsciiKeyConvertsOnlyTheLinesItLists) {
  std::string file;
  for (int i = 0; i < 50; ++i) file += kNihonSjis + " unmatched " + std::to_string(i) + "\r\n";
  file += kKensakuSjis + " key\r\n";
  world.files.Add("C:\\d\\sj.txt", file);
  world.converter.asked.clear();
  EXPECT_EQ(Followed({.key = "key", .moji = true}, {"C:\\d\\sj.txt"}),
            kHeader + "key\r\nsj.txt\t51\t検索 key\r\n");
  EXPECT_EQ(world.converter.asked, std::vector<std::string>{kKensakuSjis + " key"});
}

// A file of many parts, searched side by side, that turns out not to be
// UTF-8 in one of them, early or late: the Japanese key is then looked for
// again in its code page 932 form, and the report is the one the plain rule
// gives. A NUL before the bad byte ends the text first, wherever the parts
// fall: the file is then UTF-8 after all.
TEST_F(EncodingRuleTest, ALargeFileThatTurnsShiftJisInAnyPartIsSearchedAgain) {
  const std::string utf8Line = "a line with 日本 in UTF-8\r\n";
  const std::string sjisLine = "a line with " + kNihonSjis + " in code page 932\r\n";
  const std::string plain = "plain ascii text of a line\r\n";
  world.files.readSize = 1 << 16;
  struct Case {
    double badAt, nulAt;  // where in the file, as a share of it; < 0: nowhere
  } cases[] = {{-1, -1}, {0.1, -1}, {0.6, -1}, {0.99, -1}, {0.8, 0.3}, {0.2, 0.7}};
  for (const Case& c : cases) {
    std::string file;
    const std::size_t lines = (10u << 20) / plain.size();
    const auto at = [&](double share) { return static_cast<std::size_t>(share * double(lines)); };
    for (std::size_t i = 0; i < lines; ++i) {
      if (i % 9973 == 0) {
        file += utf8Line;
      } else if (i % 7919 == 0) {
        file += sjisLine;
      } else {
        file += plain;
      }
      if (c.badAt >= 0 && i == at(c.badAt)) file += "\xFF\r\n";
      if (c.nulAt >= 0 && i == at(c.nulAt)) file += "\0\r\n"s;
    }
    world.files.contents.clear();
    world.files.Add("C:\\d\\big.txt", file);
    for (const bool counts : {false, true}) {
      const SearchSettings settings{.key = "日本", .moji = true, .line = counts};
      SearchSettings held = settings;
      EXPECT_EQ(Followed(settings, {"C:\\d\\big.txt"}),
                *reference::FollowedReport(held, {{"big.txt", file}}, kHeader, world.converter))
          << "bad byte at " << c.badAt << ", NUL at " << c.nulAt << (counts ? ", counted" : "");
    }
  }
}

// lodwen-report.exe --utf8: the key comes in code page 932. One that does not
// decode has no UTF-8 form, so only Shift-JIS files can hold it; their
// search says which files those are, each read once.
TEST(FollowedFromCodePage932, AKeyWithoutAUtf8FormIsFoundInShiftJisOnly) {
  fake::World world(Cp932Texts());
  world.files.Add("C:\\d\\sj.txt", "a\r\nx\x85\x40y\r\n");
  world.files.Add("C:\\d\\u8.txt", "日本\r\n");
  for (const bool counts : {false, true}) {
    world.files.opened.clear();
    SearchSettings held{.key = "\x85\x40", .moji = true, .line = counts};
    const std::string text =
        BuildReport(held, {"C:\\d\\sj.txt", "C:\\d\\u8.txt"}, world.files, world.texts.reportHeader,
                    {FileEncodings::kFollowed, TextEncoding::kCp932, &world.converter})
            .text.str();
    EXPECT_EQ(text, "検索：" + kFffd + "\r\n" +
                        (counts ? "sj.txt\t1\r\nu8.txt\t0\r\n" : "sj.txt\t2\tx" + kFffd + "y\r\n"));
    EXPECT_EQ(world.files.opened.size(), 2u);
  }
}

// The Windows program: the bytes of the report as ever, and its Unicode form
// with each listed line decoded from its own file's encoding.
TEST(NotedEncodings, TheBytesAsEverAndTheUnicodeFormPerFile) {
  fake::World world(Cp932Texts());
  world.files.Add("C:\\d\\u8.txt", "日本 key\r\n");
  world.files.Add("C:\\d\\sj.txt", kNihonSjis + " key\r\n");
  world.files.Add("C:\\d\\mark.txt", "\xEF\xBB\xBF  key one\r\nkey two\xFF\r\n");
  // Searched as bytes, UTF-16 is fragments: these read "敫⁹" as UTF-16.
  world.files.Add("C:\\d\\u16.txt", "\xFF\xFEkey \r\n");
  world.files.Add("C:\\d\\" + kKensakuSjis + ".txt", "key\r\n");
  const std::vector<std::string> arguments{"C:\\d\\u8.txt", "C:\\d\\sj.txt", "C:\\d\\mark.txt",
                                           "C:\\d\\u16.txt", "C:\\d\\" + kKensakuSjis + ".txt"};
  const std::string header(world.texts.reportHeader);
  SearchSettings raw{.key = "key", .moji = true};
  const std::string bytes =
      BuildReport(raw, arguments, world.files, header, ReportEncodings{}).text.str();
  SearchSettings noted{.key = "key", .moji = true};
  const Report report =
      BuildReport(noted, arguments, world.files, header,
                  {FileEncodings::kNoted, TextEncoding::kCp932, &world.converter});
  EXPECT_EQ(report.text, bytes);
  EXPECT_EQ(*report.utf16, Utf16Le("検索：key\r\nu8.txt\t1\t日本 key\r\nsj.txt\t1\t日本 key\r\n"
                                   "mark.txt\t1\tkey one\r\nmark.txt\t2\tkey two" +
                                   kFffd +
                                   "\r\n"
                                   "u16.txt\t1\t" +
                                   kFffd + kFffd + "key\r\n検索.txt\t1\tkey\r\n"));
}

// A file listed in the program's own encoding is decoded a stretch of lines
// at a time, not name by name and line by line: bytes that do not decode at
// the edges of names and lines must still come out one U+FFFD each.
TEST(NotedEncodings, ShiftJisEntriesDecodeAsTheirPiecesWould) {
  struct Case {
    const char* what;
    std::string name, content;
    bool counts;
    std::string unicode;  // the entries of the Unicode form, as UTF-8
  };
  const std::string lead = "\x82";  // a lead byte without its trail
  const Case cases[] = {
      {"a line ending in a lead byte", "a.txt", "k" + lead + "\r\nk" + lead, false,
       "a.txt\t1\tk" + kFffd + "\r\na.txt\t2\tk" + kFffd + "\r\n"},
      {"a lead byte before a bare LF", "a.txt", "k" + lead + "\n", false,
       "a.txt\t1\tk" + kFffd + "\r\n"},
      {"a name ending in a lead byte", "a" + lead, "k\r\n", false, "a" + kFffd + "\t1\tk\r\n"},
      {"the same, counted", "a" + lead, "k\r\n", true, "a" + kFffd + "\t1\r\n"},
      {"an unmapped pair, half-width kana, a pair", "a.txt", "\x85\x40k\xB1" + kNihonSjis, false,
       "a.txt\t1\t" + kFffd + "kｱ日本\r\n"},
  };
  for (const Case& c : cases) {
    fake::World world(Cp932Texts());
    world.files.Add("C:\\d\\" + c.name, c.content);
    SearchSettings held{.key = "k", .moji = true, .line = c.counts};
    const Report report =
        BuildReport(held, {"C:\\d\\" + c.name}, world.files, std::string(world.texts.reportHeader),
                    {FileEncodings::kNoted, TextEncoding::kCp932, &world.converter});
    EXPECT_EQ(*report.utf16, Utf16Le("検索：k\r\n" + c.unicode)) << c.what;
  }
  // Many such lines: the stretches end inside the block, and each line still
  // decodes alone.
  fake::World world(Cp932Texts());
  std::string content, unicode;
  std::string pairs, japanese;
  for (int i = 0; i < 50; ++i) {
    pairs += kNihonSjis;
    japanese += "日本";
  }
  for (int i = 1; i <= 6000; ++i) {
    content += "k" + pairs + lead + (i % 2 == 0 ? "\r\n" : "\n");
    unicode += "f.txt\t" + std::to_string(i) + "\tk" + japanese + kFffd + "\r\n";
  }
  world.files.Add("C:\\d\\f.txt", content);
  SearchSettings held{.key = "k", .moji = true};
  const Report report =
      BuildReport(held, {"C:\\d\\f.txt"}, world.files, std::string(world.texts.reportHeader),
                  {FileEncodings::kNoted, TextEncoding::kCp932, &world.converter});
  ASSERT_GT(report.text.size(), std::size_t{1} << 20);
  EXPECT_TRUE(*report.utf16 == Utf16Le("検索：k\r\n" + unicode));
}

// A host whose system names files in characters the program's own encoding
// lacks: it hands the report a stand-in name ("?" for such a character) and
// the real name beside it, as the Windows host does for UTF-16 names outside
// code page 932. As there, the exact name is the one the last lookup of the
// argument found, so a caller that asks before looking up gets nothing.
class StandInNames final : public FileSystem {
 public:
  explicit StandInNames(FileSystem& files) : files_(files) {}
  void Add(const Bytes& argument, const Bytes& standIn, const Bytes& exactUtf8) {
    names_[argument] = {standIn, exactUtf8};
  }
  Bytes LookupEntryName(const Bytes& argument) override {
    const Bytes found = files_.LookupEntryName(argument);
    lookedUp_.insert(argument);
    const auto it = names_.find(argument);
    return it == names_.end() ? found : it->second.first;
  }
  Bytes ExactEntryName(const Bytes& argument) const override {
    const auto it = names_.find(argument);
    if (it == names_.end() || lookedUp_.count(argument) == 0) return Bytes();
    return it->second.second;
  }
  Bytes LoadPath(const Bytes& argument, const Bytes&) const override { return argument; }
  std::unique_ptr<FileReader> Open(const Bytes& loadPath) override { return files_.Open(loadPath); }

 private:
  FileSystem& files_;
  std::map<Bytes, std::pair<Bytes, Bytes>> names_;
  std::set<Bytes> lookedUp_;
};

// The report's bytes carry the stand-in; its Unicode forms carry the real
// name, whether the file's lines are in the program's own encoding (decoded
// a stretch at a time) or in another, listed or counted.
TEST(NotedEncodings, AStandInNameIsExactInTheUnicodeForm) {
  fake::World world(Cp932Texts());
  world.files.Add("C:\\d\\a", kNihonSjis + " key\r\n");
  world.files.Add("C:\\d\\b", "日本 key\r\n");
  world.files.Add("C:\\d\\c", "key\r\n");
  StandInNames files(world.files);
  files.Add("C:\\d\\a", "caf?.txt", "café.txt");
  files.Add("C:\\d\\b", "??.txt", "한국.txt");
  const std::vector<std::string> arguments{"C:\\d\\a", "C:\\d\\b", "C:\\d\\c"};
  for (const bool counts : {false, true}) {
    SearchSettings held{.key = "key", .moji = true, .line = counts};
    // The noted search, its text in both Unicode forms.
    Report report = BuildReport(held, arguments, files, std::string(world.texts.reportHeader),
                                {FileEncodings::kNoted, TextEncoding::kCp932, &world.converter},
                                {.text = ReportForms::Text::kBytes, .utf16 = true});
    held = {.key = "key", .moji = true, .line = counts};
    const Report utf8 = BuildReport(held, arguments, files, std::string(world.texts.reportHeader),
                                    {FileEncodings::kNoted, TextEncoding::kCp932, &world.converter},
                                    {.text = ReportForms::Text::kUtf8});
    const std::string a = counts ? "\t1" : "\t1\t日本 key";
    const std::string plain = counts ? "\t1" : "\t1\tkey";
    EXPECT_EQ(report.text.str(), kKensakuSjis + "\x81\x46key\r\ncaf?.txt" +
                                     (counts ? "\t1" : "\t1\t" + kNihonSjis + " key") +
                                     "\r\n??.txt" + (counts ? "\t1" : "\t1\t日本 key") + "\r\nc" +
                                     plain + "\r\n")
        << counts;
    EXPECT_EQ(*report.utf16,
              Utf16Le("検索：key\r\ncafé.txt" + a + "\r\n한국.txt" + a + "\r\nc" + plain + "\r\n"))
        << counts;
    EXPECT_EQ(utf8.text.str(),
              "検索：key\r\ncafé.txt" + a + "\r\n한국.txt" + a + "\r\nc" + plain + "\r\n")
        << counts;
  }
}

// The sink of a report that lists only the names of the files that match:
// it stops the search at the first match.
class NamesOnlySink final : public MatchSink {
 public:
  void Begin() override { events += "<"; }
  SinkReply OnMatch(std::uint64_t, std::string_view) override {
    events += "+";
    return SinkReply::kStop;
  }
  void Finish() override { events += ">"; }
  std::string events;
};

// A search its sink stops still judges the file's encoding by the whole
// text, whole or in parts: the bytes after the stop may show it is not
// UTF-8, unless a NUL ends the text first. A Japanese key found in its UTF-8
// form in a file that turns out Shift-JIS is then looked for again.
TEST(StoppedSearch, TheEncodingComesFromTheWholeTextNotFromTheBytesBeforeTheStop) {
  std::string filler;
  for (int i = 0; i < 40; ++i) filler += "plain ascii line " + std::to_string(i) + "\r\n";
  const TextEncoding utf8 = TextEncoding::kUtf8, cp932 = TextEncoding::kCp932;
  struct Case {
    const char* what;
    std::string file;
    std::string key;
    TextEncoding encoding;       // as followed and as read alike
    std::string followedEvents;  // what the sink heard when the rule was followed
  } cases[] = {
      {"an ASCII key, Shift-JIS after the match", "key\r\n" + filler + kNihonSjis + "\r\n" + filler,
       "key", cp932, "<+>"},
      {"an ASCII key, Shift-JIS in the last bytes", "key\r\n" + filler + filler + kNihonSjis, "key",
       cp932, "<+>"},
      {"an ASCII key, UTF-8 throughout", "key\r\n" + filler + "日本\r\n" + filler, "key", utf8,
       "<+>"},
      {"a NUL ends the text before the Shift-JIS bytes",
       "key\r\n" + filler + "\0"s + kNihonSjis + "\r\n" + filler, "key", utf8, "<+>"},
      {"a Japanese key in UTF-8 before Shift-JIS bytes",
       "日本 utf8\r\n" + filler + kNihonSjis + " sjis\r\n" + filler, "日本", cp932, "<+<+>"},
      {"a Japanese key, UTF-8 throughout", "日本\r\n" + filler + "日本\r\n" + filler, "日本", utf8,
       "<+>"},
  };
  const SplitPolicy splits[] = {{}, {2, 1, 1 << 20}, {4, 1, 0}};
  fake::World world;
  for (const Case& c : cases) {
    world.files.Add("C:\\d\\f.txt", c.file);
    const KeyForms forms = KeyFormsOf(c.key, utf8, true, world.converter);
    for (const SplitPolicy& split : splits) {
      SCOPED_TRACE(std::string(c.what) + ", in " + std::to_string(split.parts) + " parts");
      LineSearcher searcher(64, BestScanLevel(), split);
      EncodingSearch encoded(searcher, world.converter);
      NamesOnlySink followed;
      const LineQuery query{.key = c.key, .caseSensitive = true};
      EXPECT_EQ(encoded.Follow(world.files, "C:\\d\\f.txt", forms, query, followed).lines,
                c.encoding);
      EXPECT_EQ(followed.events, c.followedEvents);
      NamesOnlySink asRead;
      EXPECT_EQ(encoded.SearchAsRead(*world.files.Open("C:\\d\\f.txt"), query, asRead).lines,
                c.encoding);
      EXPECT_EQ(asRead.events, "<+>");
      // The search itself says that the sink ended it.
      NamesOnlySink direct;
      const SearchOutcome outcome =
          searcher.Search(*world.files.Open("C:\\d\\f.txt"),
                          {.key = c.key, .caseSensitive = true, .utf8 = Utf8Watch::kNote}, direct);
      EXPECT_EQ(outcome.ending, SearchEnding::kStopped);
      EXPECT_EQ(outcome.utf8, c.encoding == utf8 ? Utf8Verdict::kValid : Utf8Verdict::kInvalid);
    }
  }
}

TEST(RunControlEncodings, TheLinuxClipboardGetsUtf8AndTheWindowsOneBothForms) {
  {
    fake::World world;
    world.start.arguments = {"C:\\d\\sj.txt"};
    world.files.Add("C:\\d\\sj.txt", kNihonSjis + "\r\n");
    world.profile.files[world.start.settingsPath].Set("main", "key", "日本");
    const Host host = world.host(FileEncodings::kFollowed, TextEncoding::kUtf8);
    MainForm(host, world.held).FormCreate();
    EXPECT_EQ(world.screen.clipboard, kHeader + "日本\r\nsj.txt\t1\t日本\r\n");
    EXPECT_EQ(world.screen.unicode, "");
  }
  {
    fake::World world(Cp932Texts());
    world.start.arguments = {"C:\\d\\u8.txt"};
    world.files.Add("C:\\d\\u8.txt", "日本 key\r\n");
    world.profile.files[world.start.settingsPath].Set("main", "key", "key");
    const Host host = world.host(FileEncodings::kNoted, TextEncoding::kCp932);
    MainForm(host, world.held).FormCreate();
    EXPECT_EQ(world.screen.clipboard, "\x8c\x9f\x8d\xf5\x81\x46key\r\nu8.txt\t1\t日本 key\r\n");
    EXPECT_EQ(world.screen.unicode, Utf16Le("検索：key\r\nu8.txt\t1\t日本 key\r\n"));
  }
}

// The Windows program whose system cannot make the Unicode form (the
// converter fails with its error): the report still reaches the clipboard,
// as its bytes alone, and the run ends as a run that stored it.
TEST(RunControlEncodings, AUnicodeFormThatCannotBeMadeLeavesTheBytesAlone) {
  // Converts as the system does, but fails every text that is not ASCII,
  // as a system without the code page's tables would.
  class NoJapanese final : public TextConverter {
   public:
    bool Convert(std::string_view text, TextEncoding from, TextEncoding to, Bytes& out) override {
      if (!std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        throw Error("no converter");
      }
      return system_.Convert(text, from, to, out);
    }

   private:
    IconvConverter system_;
  } converter;
  fake::World world(Cp932Texts());
  world.start.arguments = {"C:\\d\\u8.txt"};
  world.files.Add("C:\\d\\u8.txt", "日本 key\r\n");
  world.profile.files[world.start.settingsPath].Set("main", "key", "key");
  Host host = world.host(FileEncodings::kNoted, TextEncoding::kCp932);
  host.encodings.converter = &converter;
  MainForm(host, world.held).FormCreate();
  const std::string bytes = "\x8c\x9f\x8d\xf5\x81\x46key\r\nu8.txt\t1\t日本 key\r\n";
  EXPECT_EQ(world.screen.clipboard, bytes);
  EXPECT_EQ(world.screen.unicode, "");
  EXPECT_EQ(world.screen.log,
            (std::vector<std::string>{"clipboard:" + bytes,
                                      "notice:" + std::string(world.texts.batchDone), "end"}));
}

// Files made of the pieces that decide encodings and lines, in every
// encoding, with marks or without; keys Japanese, ASCII, with no code page
// 932 form, or not UTF-8: the followed search against the plain rule.
TEST(EncodingDifferential, TheFollowedSearchMatchesThePlainRule) {
  const std::vector<std::string> pieces = {"a",        "A",    " ",    "\t",   "'",  "\r",
                                           "\n",       "\r\n", "\0"s,  "日本", "本", kNihonSjis,
                                           "\x96\x7b", "\xFF", "\xE6", "key",  "é",  "\x82\xA0"};
  const std::vector<std::string> keys = {"日本", "本", "a", "A ", "key", "é", "\xFF", "", "'日"};
  std::mt19937 random(20261212);
  // Taken in turn, so that every setting is tried on and off with every other.
  const std::vector<SearchSettings> flags = rows::EveryFlagCombination();
  for (int round = 0; round < 20000; ++round) {
    fake::World world;
    const random_run::Run run = random_run::DrawRun(random, world, [&](std::size_t i) {
      const std::string text = random_run::DrawPieces(random, pieces, 11);
      std::string bytes;
      switch (random() % 6) {
        case 0:
          bytes = "\xEF\xBB\xBF" + text;
          break;
        case 1:
          bytes = "\xFF\xFE" + Utf16Le(reference::ValidUtf8(text)) + (random() % 2 ? "x" : "");
          break;
        case 2:
          bytes = "\xFE\xFF" + Utf16Be(reference::ValidUtf8(text));
          break;
        default:
          bytes = text;
      }
      return reference::File{"f" + std::to_string(i) + (random() % 4 == 0 ? "\xE9" : ""), bytes};
    });
    SearchSettings settings = flags[static_cast<std::size_t>(round) % flags.size()];
    settings.key = keys[random() % keys.size()];
    SearchSettings expectedHeld = settings;
    const auto expected = reference::FollowedReport(
        expectedHeld, run.files, std::string(world.texts.reportHeader), world.converter);
    SearchSettings held = settings;
    const std::string actual =
        BuildReport(held, run.arguments, world.files, world.texts.reportHeader,
                    {FileEncodings::kFollowed, TextEncoding::kUtf8, &world.converter})
            .text.str();
    ASSERT_EQ(actual, expected) << "round " << round << " key "
                                << testing::PrintToString(settings.key) << " "
                                << rows::DescribeFlags(settings);
    ASSERT_EQ(held, expectedHeld) << "round " << round;
  }
}

}  // namespace
}  // namespace lodwen
