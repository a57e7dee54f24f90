// The buffer search against the plain line-by-line oracle: hand-made inputs
// aimed at buffer and read boundaries, then seeded random ones, at every
// scan level this CPU runs, with buffers small enough to split every line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/fake/fake_host.h"
#include "reference_report.h"
#include "search/byte_scan.h"
#include "search/line_pass.h"
#include "search/line_search.h"
#include "search/report.h"
#include "search/text_rules.h"
#include "settings_rows.h"

namespace lodwen {
namespace {

using namespace std::string_literals;

std::vector<ScanLevel> Levels() {
  std::vector<ScanLevel> levels;
  for (ScanLevel l :
       {ScanLevel::kPortable, ScanLevel::kSse2, ScanLevel::kAvx2, ScanLevel::kAvx512}) {
    if (ScanLevelSupported(l)) levels.push_back(l);
  }
  return levels;
}

// Hands out the text in reads whose sizes follow `steps` round and round;
// read at an offset, the step depends on the offset alone, as the parts'
// threads read side by side.
class SteppedReader final : public FileReader {
 public:
  SteppedReader(const std::string& text, std::vector<std::size_t> steps, bool readsAt = false)
      : text_(text), steps_(std::move(steps)), readsAt_(readsAt) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    EXPECT_FALSE(readAt_) << "once it has read at an offset, a search reads only so";
    const std::size_t step = steps_[turn_++ % steps_.size()];
    const std::size_t n = std::min({capacity, step, text_.size() - at_});
    std::copy_n(text_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  std::uint64_t SizeForReadAt() override { return readsAt_ ? text_.size() : 0; }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    readAt_ = true;
    if (offset >= text_.size()) return 0;
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t n = std::min({capacity, steps_[at % steps_.size()], text_.size() - at});
    std::copy_n(text_.data() + at, n, buffer);
    return n;
  }
  std::size_t BytesRead() const { return at_; }  // by Read

 private:
  const std::string& text_;
  std::vector<std::size_t> steps_;
  bool readsAt_;
  std::atomic<bool> readAt_{false};
  std::size_t turn_ = 0;
  std::size_t at_ = 0;
};

constexpr SplitPolicy kNoSplit{};

// Also holds the search to calling it on the thread that started the search
// (the desktop programs' sinks may not be called from any other).
class ListingSink final : public MatchSink {
 public:
  explicit ListingSink(std::string& out) : out_(out) {}
  SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    EXPECT_EQ(std::this_thread::get_id(), caller_);
    out_ += "f\t" + std::to_string(lineNumber) + "\t" + std::string(trimmedLine) + "\r\n";
    return SinkReply::kContinue;
  }
  void Finish() override { finished = true; }
  bool finished = false;

 private:
  std::string& out_;
  std::thread::id caller_ = std::this_thread::get_id();
};

class CountingSink final : public MatchSink {
 public:
  bool NeedsLineText() const override { return false; }
  SinkReply OnMatch(std::uint64_t, std::string_view) override {
    ++count;
    return SinkReply::kContinue;
  }
  std::uint64_t count = 0;
};

struct SearchSetup {
  ScanLevel level;
  std::size_t bufferSize;
  std::vector<std::size_t> steps;
  SplitPolicy split = kNoSplit;
};

// The one-file report as the buffer search builds it from `reader`, and how
// that search ended.
std::string FastReport(FileReader& reader, const SearchSettings& s, const SearchSetup& setup,
                       Utf8Watch utf8, SearchOutcome& outcome) {
  const std::string key = s.moji ? s.key : FoldKey(s.key);
  std::string out = "H" + s.key + "\r\n";
  LineSearcher searcher(setup.bufferSize, setup.level, setup.split);
  LineQuery query = QueryFor(s, key);
  query.utf8 = utf8;
  if (s.line) {
    CountingSink counter;
    outcome = searcher.Search(reader, query, counter);
    out += "f\t" + std::to_string(counter.count) + "\r\n";
  } else {
    ListingSink listing(out);
    outcome = searcher.Search(reader, query, listing);
  }
  return out;
}

std::string FastReport(const std::string& text, const SearchSettings& s, const SearchSetup& setup) {
  SteppedReader reader(text, setup.steps, setup.split.parts > 1);
  SearchOutcome outcome;
  return FastReport(reader, s, setup, Utf8Watch::kNo, outcome);
}

std::string OracleReport(const std::string& text, SearchSettings s) {
  return *reference::BuildReport(s, {{"f", text}}, "H");
}

std::string Show(const std::string& bytes) {
  std::string out;
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void ExpectSameAsOracle(const std::string& text, const SearchSettings& s,
                        const SearchSetup& setup) {
  const std::string expected = OracleReport(text, s);
  const std::string actual = FastReport(text, s, setup);
  if (actual != expected) {
    ADD_FAILURE() << "text \"" << Show(text) << "\" key \"" << Show(s.key) << "\" "
                  << rows::DescribeFlags(s) << " level " << ScanLevelName(setup.level) << " buffer "
                  << setup.bufferSize << " first read " << setup.steps[0] << " parts "
                  << setup.split.parts << " of at least " << setup.split.minPartBytes << " holding "
                  << setup.split.maxHeldBytes << "\nexpected \"" << Show(expected)
                  << "\"\nactual   \"" << Show(actual) << "\"";
  }
}

// Splits of a small text: none; halves that hold all they find; thirds
// that give up at their first match; quarters that give up now and then.
const SplitPolicy kSplits[] = {kNoSplit, {2, 1, 1 << 20}, {3, 1, 0}, {4, 8, 40}};

// Every setting on and off with every other, every level, buffers from tiny
// to the default, reads from one byte up, whole or in parts.
void ExpectSameEverywhere(const std::string& text, const std::string& key) {
  const std::vector<std::vector<std::size_t>> stepSets = {{1}, {3, 1, 7}, {64}, {1 << 20}};
  for (ScanLevel level : Levels()) {
    for (std::size_t bufferSize : {16u, 17u, 33u, 100u, 256u << 10}) {
      for (const auto& steps : stepSets) {
        for (const SplitPolicy& split : kSplits) {
          for (const SearchSettings& settings : rows::EveryFlagCombination(key)) {
            ExpectSameAsOracle(text, settings, {level, bufferSize, steps, split});
          }
        }
      }
    }
  }
}

struct Case {
  const char* what;
  std::string text;
  std::string key;
};

TEST(LineSearchFast, MatchesTheOracleOnHandMadeCases) {
  const std::string longA(300, 'a');
  const std::string blanks(70, ' ');
  const std::vector<Case> cases = {
      {"every kind of line end", "key\r\nkey\nkey\rkey\n\rkey\r\r\nkey", "KEY"},
      {"CR LF at every offset", "a\r\nb\r\nkey\r\nc\r\n\r\nkey\r\n", "key"},
      {"terminators at the very end", "x key\r\n\r\n\n\r", "key"},
      {"a NUL right after a candidate", "no\r\nxx key\0 key\r\nkey"s, "key"},
      {"a NUL inside the key", "ke\0y\r\nkey"s, "key"},
      {"a NUL first", "\0key\r\nkey"s, "key"},
      {"leading blanks of the key", " key\r\nx key\r\n\tkey\r\nx\tkey", " key"},
      {"trailing blanks of the key", "key \r\nkey x\r\nkey\t\r\nkey\tx", "key "},
      {"a key of blanks only", "a\r\n  \r\na b\r\na\tb\r\n  x  ", " "},
      {"a TAB in the text stands for the key's space", "a\tb\r\na b\r\na  b\r\nab", "a b"},
      {"a TAB in the key never matches", "a\tb\r\na b", "a\tb"},
      {"second byte of a double-byte character",
       "\x83\x41"
       "BC\r\n\x83\x61"
       "bc\r\nxABC",
       "ABC"},
      {"second byte, case kept",
       "\x83\x41"
       "BC\r\n\x83\x61"
       "bc",
       "abc"},
      {"comment lines", "  'key\r\nkey 'x\r\n\t'key\r\n'\r\nx'key", "key"},
      {"comment mark inside the key", "'key\r\n  'key\r\nx'key", "'key"},
      {"letters fold both ways", "xABCx\r\nxabcx\r\nxAbCx\r\nABD", "abc"},
      {"control bytes inside lines", "\x01key\x01\r\na\x01key", "\x01key"},
      {"a line longer than the buffer", longA + "key" + longA + "\r\nkey\r\n" + longA, "key"},
      {"a long line with the key at its end", longA + "key", "key"},
      {"a long blank run before the key", blanks + "key" + blanks + "\r\n" + blanks, " key"},
      {"a long line ending on the key's blank", longA + " key " + blanks, "key "},
      {"a long line going on after the key's blank", longA + " key " + blanks + "x\r\nkey ",
       "key "},
      {"a long comment line", blanks + "'" + longA + "key\r\nkey", "key"},
      {"a long line with a NUL", longA + "k\0key"s + longA + "\r\nkey", "key"},
      {"a key longer than the buffer", longA + "\r\n" + longA + longA, longA + longA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSameEverywhere(c.text, c.key);
  }
}

// Text from a small alphabet rich in the bytes the rules treat specially.
std::string RandomText(std::mt19937& random, std::size_t length) {
  static const std::string alphabet =
      std::string("aAbBkK '\t\r\n\r\n\x83\x41\x61\x01", 17) + std::string(1, '\0') + "ey xy";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> rareNul(0, 199);
  std::uniform_int_distribution<std::size_t> runLength(10, 90);
  std::string text;
  while (text.size() < length) {
    char c = alphabet[pick(random)];
    if (c == '\0' && rareNul(random) != 0) c = 'k';
    // Now and then a run of one byte, so lines outgrow the small buffers.
    if (c == 'x' && rareNul(random) < 40)
      text.append(runLength(random), text.empty() ? ' ' : text.back());
    text += c;
  }
  return text;
}

std::string RandomKey(std::mt19937& random) {
  static const std::vector<std::string> pieces = {"a", "A",    "b",    "B",  "k",  " ",
                                                  "'", "\x83", "\x41", "ab", "kA", "\t"};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 4), tab(0, 29);
  std::string key;
  for (int n = length(random); n > 0; --n) {
    std::string piece = pieces[pick(random)];
    if (piece == "\t" && tab(random) != 0) piece = " ";
    key += piece;
  }
  return key;
}

TEST(LineSearchFast, MatchesTheOracleOnSeededRandomInputs) {
  // Taken in turn, so that every setting is tried on and off with every other.
  const std::vector<SearchSettings> flags = rows::EveryFlagCombination();
  for (ScanLevel level : Levels()) {
    std::mt19937 random(20261211u + static_cast<unsigned>(level));
    std::uniform_int_distribution<std::size_t> textLength(0, 400), bufferSize(16, 90), step(1, 40);
    std::bernoulli_distribution bigBuffer(0.2);
    for (int round = 0; round < 20000; ++round) {
      const std::string text = RandomText(random, textLength(random));
      SearchSettings s = flags[static_cast<std::size_t>(round) % flags.size()];
      s.key = RandomKey(random);
      const SearchSetup setup{
          level,
          bigBuffer(random) ? LineSearcher::kDefaultBufferSize : bufferSize(random),
          {step(random), step(random), step(random)}};
      ExpectSameAsOracle(text, s, setup);
      if (HasFailure()) return;  // one clear failure is worth more than a thousand
    }
  }
}

// Parts down to a byte, so that their starts fall inside CR LF, in long
// lines and on NULs; later parts that give up at once, after a few matches,
// or never.
TEST(LineSearchFast, MatchesTheOracleWhenSearchedInParts) {
  const std::vector<SearchSettings> flags = rows::EveryFlagCombination();
  const std::size_t held[] = {0, 6, 60, std::size_t{1} << 20};
  for (ScanLevel level : Levels()) {
    std::mt19937 random(20261212u + static_cast<unsigned>(level));
    std::uniform_int_distribution<std::size_t> textLength(0, 600), bufferSize(16, 90), step(1, 40),
        parts(2, 5), minPart(1, 120);
    for (int round = 0; round < 3000; ++round) {
      const std::string text = RandomText(random, textLength(random));
      // Every combination of the settings meets every holding of the parts.
      SearchSettings s = flags[static_cast<std::size_t>(round) / std::size(held) % flags.size()];
      s.key = RandomKey(random);
      const SearchSetup setup{level,
                              bufferSize(random),
                              {step(random), step(random), step(random)},
                              {parts(random), minPart(random), held[round % 4]}};
      ExpectSameAsOracle(text, s, setup);
      if (HasFailure()) return;
    }
  }
}

// Notes what the search tells it, and stops the search at its
// `stopAt`-th match: "<" for the beginning, each match as the report lists
// it (or "+" when counting only), ">" for the end.
class StoppingSink final : public MatchSink {
 public:
  StoppingSink(bool countOnly, std::uint64_t stopAt) : countOnly_(countOnly), stopAt_(stopAt) {}
  bool NeedsLineText() const override { return !countOnly_; }
  void Begin() override { events += "<"; }
  SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    EXPECT_EQ(std::this_thread::get_id(), caller_);
    events += countOnly_
                  ? "+"
                  : "f\t" + std::to_string(lineNumber) + "\t" + std::string(trimmedLine) + "\r\n";
    return ++matches_ == stopAt_ ? SinkReply::kStop : SinkReply::kContinue;
  }
  void Finish() override { events += ">"; }
  std::string events;

 private:
  bool countOnly_;
  std::uint64_t stopAt_;
  std::uint64_t matches_ = 0;
  std::thread::id caller_ = std::this_thread::get_id();
};

// A sink's stop ends the search after exactly the matches it has had, the
// first in file order, whole or in parts; the sink still hears the end.
TEST(LineSearchFast, ASinkThatStopsGetsTheFirstMatchesOnly) {
  const std::vector<SearchSettings> flags = rows::EveryFlagCombination();
  for (ScanLevel level : Levels()) {
    std::mt19937 random(20261213u + static_cast<unsigned>(level));
    std::uniform_int_distribution<std::size_t> textLength(0, 600), bufferSize(16, 90), step(1, 40);
    std::uniform_int_distribution<std::uint64_t> stopAt(1, 4);
    for (int round = 0; round < 400; ++round) {
      const std::string text = RandomText(random, textLength(random));
      SearchSettings s = flags[static_cast<std::size_t>(round) % flags.size()];
      s.key = RandomKey(random);
      s.line = false;  // the sink counts or lists by itself, both ways below
      // The oracle's entries, without the header line.
      const std::string listing = OracleReport(text, s);
      std::vector<std::string> entries;
      for (std::size_t at = listing.find("\r\n") + 2; at < listing.size();) {
        const std::size_t end = listing.find("\r\n", at) + 2;
        entries.push_back(listing.substr(at, end - at));
        at = end;
      }
      const std::string key = s.moji ? s.key : FoldKey(s.key);
      const LineQuery query = QueryFor(s, key);
      const std::uint64_t stop = stopAt(random);
      const std::size_t heard = std::min<std::size_t>(stop, entries.size());
      for (const SplitPolicy& split : kSplits) {
        for (bool countOnly : {false, true}) {
          SteppedReader reader(text, {step(random), step(random)}, split.parts > 1);
          LineSearcher searcher(bufferSize(random), level, split);
          StoppingSink sink(countOnly, stop);
          searcher.Search(reader, query, sink);
          std::string expected = "<";
          for (std::size_t i = 0; i < heard; ++i) expected += countOnly ? "+" : entries[i];
          expected += ">";
          ASSERT_EQ(sink.events, expected)
              << "text \"" << Show(text) << "\" key \"" << Show(s.key) << "\" stop at " << stop
              << " parts " << split.parts << " count only " << countOnly;
        }
      }
    }
  }
}

// A stopped search reads no further.
TEST(LineSearchFast, ASinkThatStopsEndsTheReading) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "a key line " + std::to_string(i) + "\r\n";
  for (ScanLevel level : Levels()) {
    for (bool countOnly : {false, true}) {
      SteppedReader reader(text, {7});
      LineSearcher searcher(16, level, kNoSplit);
      StoppingSink sink(countOnly, 2);
      searcher.Search(reader, {.key = "KEY"}, sink);
      EXPECT_EQ(sink.events, countOnly ? "<++>" : "<f\t1\ta key line 0\r\nf\t2\ta key line 1\r\n>");
      EXPECT_LT(reader.BytesRead(), std::size_t{64}) << ScanLevelName(level);
    }
  }
}

// Reads only at offsets, failing at `failAt` and after, and notes which
// threads read.
class FailingReader final : public FileReader {
 public:
  FailingReader(const std::string& text, std::size_t failAt) : text_(text), failAt_(failAt) {}
  std::size_t Read(char*, std::size_t) override {
    ADD_FAILURE() << "a search in parts reads only at offsets";
    return 0;
  }
  std::uint64_t SizeForReadAt() override { return text_.size(); }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      threads_.insert(std::this_thread::get_id());
    }
    if (offset >= failAt_) throw Error("cannot read");
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t n = std::min({capacity, std::size_t{64}, text_.size() - at, failAt_ - at});
    std::copy_n(text_.data() + at, n, buffer);
    return n;
  }
  std::size_t Threads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
  }

 private:
  const std::string& text_;
  std::size_t failAt_;
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

// A failing read stops the search where one reader going front to back
// would meet it, whichever part's thread met it first, and not at all when
// a NUL ends the text before it.
TEST(LineSearchFast, ReadFailuresInPartsSurfaceAsInOneReader) {
  // 40 lines of 14 bytes: the three parts begin at 0, 196 and 378.
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line key " + std::to_string(100 + i) + "\r\n";
  auto withNul = [&](std::size_t at) {
    std::string text = lines;
    text[at] = '\0';
    return text;
  };
  struct Row {
    const char* what;
    std::string text;
    std::size_t failAt;
    std::size_t maxHeld;
    bool fails;
  };
  const std::size_t none = std::string::npos;
  const std::vector<Row> rows = {
      {"no failure", lines, none, 1 << 20, false},
      {"in the last part", lines, 500, 1 << 20, true},
      {"in the first part", lines, 60, 1 << 20, true},
      {"at a part's start", lines, 196, 1 << 20, true},
      {"in a part that gave up", lines, 300, 0, true},
      {"after a NUL", withNul(150), 500, 1 << 20, false},
      {"after a NUL, at a part's start", withNul(150), 196, 1 << 20, false},
      {"after a NUL in a part that gave up", withNul(150), 300, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (ScanLevel level : Levels()) {
      FailingReader reader(row.text, row.failAt);
      LineSearcher searcher(LineSearcher::kDefaultBufferSize, level, {3, 1, row.maxHeld});
      std::string out = "Hkey\r\n";
      ListingSink listing(out);
      if (row.fails) {
        EXPECT_THROW(searcher.Search(reader, {.key = "KEY"}, listing), Error);
        EXPECT_FALSE(listing.finished) << "a failed search is not finished";
        continue;
      }
      searcher.Search(reader, {.key = "KEY"}, listing);
      EXPECT_EQ(out, OracleReport(row.text, {.key = "key"}));
      EXPECT_TRUE(listing.finished);
      // The first part on the caller's thread, two more on their own.
      if (row.failAt == none) {
        EXPECT_EQ(reader.Threads(), 3u);
      }
    }
  }
}

// A file cut short while it is searched: its size was taken before the cut,
// reads that begin before `cut` stop there and those that begin after it
// find nothing, except from `readBeforeCut` on, where a part's reads all
// came before the cut and so still found the old bytes.
class CutReader final : public FileReader {
 public:
  CutReader(const std::string& text, std::size_t cut, std::size_t readBeforeCut)
      : text_(text), cut_(cut), readBeforeCut_(readBeforeCut) {}
  std::size_t Read(char*, std::size_t) override {
    ADD_FAILURE() << "a search in parts reads only at offsets";
    return 0;
  }
  std::uint64_t SizeForReadAt() override { return text_.size(); }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    const auto at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, text_.size()));
    std::size_t end = text_.size();
    if (at < cut_) {
      end = cut_;
    } else if (at < readBeforeCut_) {
      return 0;
    }
    const std::size_t n = std::min({capacity, std::size_t{64}, end - at});
    std::copy_n(text_.data() + at, n, buffer);
    return n;
  }

 private:
  const std::string& text_;
  std::size_t cut_;
  std::size_t readBeforeCut_;
};

// A file that shrinks under the search (a log rotated by copying and
// truncating it) is reported as far as it could be read: the report is the
// cut text's, every line numbered as in it, and nothing a later part read
// past the cut is glued on, nor does it change the UTF-8 verdict.
TEST(LineSearchFast, AFileCutShortIsReportedAsFarAsItReads) {
  std::string text;
  for (int n = 1; n <= 400; ++n) {
    text +=
        "L" + std::to_string(n) + (n % 3 == 0 ? " other" : " key pad") + (n % 5 ? "\r\n" : "\n");
  }
  text += "L401 key \xFF\r\n";  // not UTF-8, and past every cut
  const std::size_t size = text.size();
  // Where the search in quarters begins the part after `from`.
  const auto partStartAfter = [&](std::size_t from) { return text.find('\n', from) + 1; };
  const std::size_t lastPartReadEarly = size / 4 * 3 - 1;
  const std::size_t never = std::string::npos;
  struct Row {
    const char* what;
    std::size_t cut;
    std::size_t readBeforeCut;
  };
  const Row rows[] = {
      {"inside the first part", size / 8, lastPartReadEarly},
      {"inside the first part, mid-line", partStartAfter(size / 8) - 4, lastPartReadEarly},
      {"at the second part's start", partStartAfter(size / 4 - 1), lastPartReadEarly},
      {"at the third part's start", partStartAfter(size / 2 - 1), lastPartReadEarly},
      {"inside the third part", size / 8 * 5, lastPartReadEarly},
      {"inside the first part, nothing read past it", size / 8, never},
      {"inside the last part, nothing read past it", size / 8 * 7, never},
  };
  // Quarters that hold all they find, and quarters that give up at their
  // first match, so the part before reads on through them.
  const SplitPolicy splits[] = {{4, 1, 1 << 20}, {4, 1, 0}};
  for (const Row& row : rows) {
    const std::string cutText = text.substr(0, row.cut);
    for (ScanLevel level : Levels()) {
      for (const SplitPolicy& split : splits) {
        for (Utf8Watch utf8 : {Utf8Watch::kNo, Utf8Watch::kNote, Utf8Watch::kRequire}) {
          for (bool line : {false, true}) {
            const SearchSettings s{.key = "key", .line = line};
            CutReader reader(text, row.cut, row.readBeforeCut);
            SearchOutcome outcome;
            const std::string report = FastReport(reader, s, {level, 48, {}, split}, utf8, outcome);
            SCOPED_TRACE(::testing::Message() << row.what << ", level " << ScanLevelName(level)
                                              << ", holding " << split.maxHeldBytes << ", watch "
                                              << static_cast<int>(utf8) << ", line " << line);
            EXPECT_EQ(report, OracleReport(cutText, s));
            EXPECT_EQ(outcome.ending, SearchEnding::kComplete);
            EXPECT_EQ(outcome.utf8,
                      utf8 == Utf8Watch::kNo ? Utf8Verdict::kUnchecked : Utf8Verdict::kValid);
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

// Mostly a filler byte, with a few of the bytes that matter at random places.
std::string SparseText(std::mt19937& random, std::size_t length) {
  std::string text(length, 'x');
  const std::string special = RandomText(random, 12);
  std::uniform_int_distribution<std::size_t> at(0, length - 1);
  for (char c : special) text[at(random)] = c;
  return text;
}

// The kernels of every level give the portable kernels' answers on every
// range, so block edges and the tails after them are all crossed.
TEST(LineSearchFast, KernelsAgreeAcrossLevels) {
  std::mt19937 random(7u);
  const ScanKernels& portable = KernelsFor(ScanLevel::kPortable);
  for (ScanLevel level : Levels()) {
    const ScanKernels& kernels = KernelsFor(level);
    for (int round = 0; round < 800; ++round) {
      // Dense texts hit at once; sparse ones run through whole blocks (up to
      // 128 bytes a round) before their few hits and line ends.
      const std::string text = round % 2 == 0 ? RandomText(random, 300) : SparseText(random, 1200);
      const auto* data = reinterpret_cast<const unsigned char*>(text.data());
      std::uniform_int_distribution<std::size_t> at(0, text.size());
      std::size_t from = at(random), to = at(random);
      if (from > to) std::swap(from, to);
      // A range may not end between CR and LF.
      if (to > from && to < text.size() && text[to - 1] == '\r' && text[to] == '\n') --to;
      // One value each; a letter's two cases; two unrelated values; and
      // each again with a third byte that sifts the pairs, before or after.
      const ProbePair pairs[] = {
          {{'k', 'k'}, {'a', 'a'}, 0}, {{'k', 'K'}, {'a', 'A'}, 0}, {{'k', 'K'}, {' ', '\t'}, 0}};
      ProbePair pair = pairs[round % 3];
      pair.distance = static_cast<std::size_t>(round % 70);
      if (round % 4 >= 2) {
        static constexpr unsigned char kThirds[][2] = {
            {'b', 'b'}, {'B', 'b'}, {' ', '\t'}, {'x', 'x'}};
        pair.hasThird = true;
        pair.third[0] = kThirds[round % 4 == 2 ? round % 3 : 3][0];
        pair.third[1] = kThirds[round % 4 == 2 ? round % 3 : 3][1];
        pair.thirdOffset = static_cast<std::ptrdiff_t>(round % 81) - 40;
      }
      ASSERT_EQ(kernels.findProbe(data, from, to, pair), portable.findProbe(data, from, to, pair))
          << ScanLevelName(level) << " " << from << ".." << to;
      ASSERT_EQ(kernels.findStop(data, from, to), portable.findStop(data, from, to))
          << ScanLevelName(level);
      // Line ends alone: a pair that no byte of the text shows.
      const ProbePair absent{{'#', '#'}, {'#', '#'}, 0};
      std::uint64_t allEnds = 0, portableAllEnds = 0;
      kernels.findProbeCounting(data, from, to, absent, allEnds);
      portable.findProbeCounting(data, from, to, absent, portableAllEnds);
      ASSERT_EQ(allEnds, portableAllEnds) << ScanLevelName(level) << " " << from << ".." << to;
      std::uint64_t ends = 0, portableEnds = 0;
      ASSERT_EQ(kernels.findProbeCounting(data, from, to, pair, ends),
                portable.findProbeCounting(data, from, to, pair, portableEnds))
          << ScanLevelName(level);
      ASSERT_EQ(ends, portableEnds) << ScanLevelName(level) << " " << from << ".." << to;
    }
  }
}

TEST(LineSearchFast, CountsLineEndsAsTheSplitDoes) {
  struct Row {
    std::string text;
    std::uint64_t ends;
  };
  const std::vector<Row> rows = {{"a\r\nb", 1},   {"a\nb", 1}, {"a\rb", 1}, {"a\n\rb", 2},
                                 {"\r\r\n\n", 3}, {"\r", 1},   {"", 0}};
  for (ScanLevel level : Levels()) {
    for (const Row& row : rows) {
      std::string padded = std::string(100, 'x') + row.text + std::string(100, 'x');
      const auto* data = reinterpret_cast<const unsigned char*>(padded.data());
      const ProbePair absent{{'#', '#'}, {'#', '#'}, 0};
      std::uint64_t ends = 0;
      KernelsFor(level).findProbeCounting(data, 0, padded.size(), absent, ends);
      EXPECT_EQ(ends, row.ends) << ScanLevelName(level) << " " << Show(row.text);
    }
  }
}

// The vector kernels tally line ends in bytes and sum the tallies every so
// many rounds; runs of line ends far longer than that must come out whole,
// both when the scan runs to the end and when a probe stops it there.
TEST(LineSearchFast, LongRunsOfLineEndsAreCountedWhole) {
  auto repeat = [](const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
  };
  struct Row {
    std::string text;
    std::uint64_t ends;
  };
  const std::vector<Row> rows = {{repeat("\n", 20000), 20000},
                                 {repeat("\r", 20000), 20000},
                                 {repeat("\r\n", 10000), 10000},
                                 {repeat("\n\r", 10000), 10001},
                                 {repeat("\r\rx\n", 5000), 15000}};
  const ProbePair ka{{'k', 'k'}, {'a', 'a'}, 1};
  for (ScanLevel level : Levels()) {
    const ScanKernels& kernels = KernelsFor(level);
    for (const Row& row : rows) {
      const std::string text = row.text + "ka";
      const auto* data = reinterpret_cast<const unsigned char*>(text.data());
      const std::size_t end = row.text.size();
      std::uint64_t ends = 0;
      EXPECT_EQ(kernels.findProbeCounting(data, 0, end, ka, ends), end) << ScanLevelName(level);
      EXPECT_EQ(ends, row.ends) << ScanLevelName(level) << " to the end";
      ends = 0;
      EXPECT_EQ(kernels.findProbeCounting(data, 0, text.size(), ka, ends), end)
          << ScanLevelName(level);
      EXPECT_EQ(ends, row.ends) << ScanLevelName(level) << " to the probe";
    }
  }
}

// A line of `length` bytes made on the fly, so the test holds none of it:
// blanks, then the key after `keyAt` bytes, then more letters, no line end.
class LongLineReader final : public FileReader {
 public:
  LongLineReader(std::size_t length, std::size_t keyAt) : length_(length), keyAt_(keyAt) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    std::size_t n = 0;
    for (; n < capacity && at_ < length_; ++n, ++at_) {
      const std::size_t inKey = at_ - keyAt_;
      buffer[n] = at_ < 1000 ? ' ' : (at_ >= keyAt_ && inKey < 3) ? "KEY"[inKey] : 'a';
    }
    return n;
  }

 private:
  std::size_t length_, keyAt_, at_ = 0;
};

TEST(LineSearchFast, CountingStreamsALineLongerThanTheBuffer) {
  const std::size_t length = std::size_t{16} << 20;
  for (ScanLevel level : Levels()) {
    // The pass a searcher runs, with the buffer it would hold.
    const ScanKernels& kernels = KernelsFor(level);
    LineBuffer buffer(LineSearcher::kDefaultBufferSize);
    for (std::size_t keyAt : {std::size_t{1000}, length / 2 + 1, length - 3}) {
      LongLineReader reader(length, keyAt);
      CountingSink counter;
      SearchPass(reader, {.key = "KEY", .caseSensitive = true}, counter, buffer, kernels);
      EXPECT_EQ(counter.count, 1u) << keyAt;
      EXPECT_EQ(buffer.Capacity(), LineSearcher::kDefaultBufferSize) << keyAt;
    }
    // Listing needs the line's text, so then the whole line is held.
    LongLineReader reader(std::size_t{1} << 20, 5000);
    std::string listed;
    ListingSink listing(listed);
    SearchPass(reader, {.key = "KEY", .caseSensitive = true}, listing, buffer, kernels);
    // The line after its 1000 blanks, with "f", TAB, "1", TAB before it and CR LF after.
    EXPECT_EQ(listed.size(), (std::size_t{1} << 20) - 1000 + 6);
    EXPECT_GE(buffer.Capacity(), std::size_t{1} << 20);
  }
}

// One searcher serves every file of a run: a file whose long line made its
// buffer grow must not change what the next files report.
TEST(LineSearchFast, ReportOverManyFilesMatchesTheOracle) {
  fake::World world;
  world.files.readSize = 1 << 16;
  std::vector<reference::File> oracleFiles;
  std::vector<std::string> arguments;
  std::mt19937 random(99u);
  for (int i = 0; i < 12; ++i) {
    std::string text = RandomText(random, 2000);
    if (i == 3) text = std::string(600000, 'b') + "kA\r\n" + text;  // longer than the buffer
    std::string name = "f";
    name += std::to_string(i);
    name += ".txt";
    const std::string path = std::string("C:\\d\\") + name;
    world.files.Add(path, text);
    arguments.push_back(path);
    oracleFiles.push_back({name, text});
  }
  for (const SearchSettings& settings : rows::EveryFlagCombination("ka")) {
    SearchSettings held = settings;
    SearchSettings oracleHeld = held;
    const std::string report =
        BuildReport(held, arguments, world.files, world.texts.reportHeader, ReportEncodings{})
            .text.str();
    const auto expected =
        reference::BuildReport(oracleHeld, oracleFiles, std::string(world.texts.reportHeader));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(report, *expected) << rows::DescribeFlags(settings);
    EXPECT_EQ(held, oracleHeld);
  }
}

}  // namespace
}  // namespace lodwen
