// Micro-benchmarks of the buffer search on text held in memory, so that only
// the search itself is timed: per scan level, listing and counting, with and
// without letter case, and a text where every line matches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "search/line_search.h"
#include "search/search_progress.h"

namespace {

using lodwen::LineSearcher;
using lodwen::ScanLevel;

constexpr const char* kKey = "QuartzMoth";

// About 40-byte CR LF lines of words and Shift-JIS, the key on 1 in `every`.
std::string MakeText(std::size_t bytes, unsigned every) {
  std::uint64_t state = 42;
  auto next = [&state](std::uint32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(((state >> 33) * n) >> 31);
  };
  std::string text;
  text.reserve(bytes + 128);
  for (unsigned line = 0; text.size() < bytes; ++line) {
    const std::size_t start = text.size();
    const std::uint32_t target = 15 + next(46);
    if (next(10) == 0) {
      while (text.size() - start < target) {
        text += static_cast<char>(0x82);
        text += static_cast<char>(0x9F + next(0x50));
      }
    } else {
      while (text.size() - start < target) {
        for (std::uint32_t n = 2 + next(8); n > 0; --n) text += static_cast<char>('a' + next(26));
        text += ' ';
      }
    }
    if (line % every == every / 2) text += kKey;
    text += "\r\n";
  }
  return text;
}

const std::string& Text(unsigned every) {
  static const std::string rare = MakeText(std::size_t{64} << 20, 10000);
  static const std::string all = MakeText(std::size_t{64} << 20, 1);
  return every == 1 ? all : rare;
}

class MemoryReader final : public lodwen::FileReader {
 public:
  explicit MemoryReader(const std::string& text) : text_(text) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min(capacity, text_.size() - at_);
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

class ListingSink final : public lodwen::MatchSink {
 public:
  lodwen::SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    report += "f\t";
    report += std::to_string(lineNumber);
    report += '\t';
    report += trimmedLine;
    report += "\r\n";
    return lodwen::SinkReply::kContinue;
  }
  std::string report;
};

class CountingSink final : public lodwen::MatchSink {
 public:
  bool NeedsLineText() const override { return false; }
  lodwen::SinkReply OnMatch(std::uint64_t, std::string_view) override {
    ++count;
    return lodwen::SinkReply::kContinue;
  }
  std::uint64_t count = 0;
};

// state.range(0): scan level; (1): 1 = count only; (2): 1 = letter case matters;
// (3): a match on 1 line in this many.
void BM_Search(benchmark::State& state) {
  const auto level = static_cast<ScanLevel>(state.range(0));
  if (!lodwen::ScanLevelSupported(level)) {
    state.SkipWithError("scan level not supported by this CPU");
    return;
  }
  const bool count = state.range(1) != 0, moji = state.range(2) != 0;
  const std::string& text = Text(static_cast<unsigned>(state.range(3)));
  const std::string key = moji ? kKey : "QUARTZMOTH";
  LineSearcher searcher(LineSearcher::kDefaultBufferSize, level);
  for (auto _ : state) {
    MemoryReader reader(text);
    if (count) {
      CountingSink sink;
      searcher.Search(reader, {key, moji, false}, sink);
      benchmark::DoNotOptimize(sink.count);
    } else {
      ListingSink sink;
      searcher.Search(reader, {key, moji, false}, sink);
      benchmark::DoNotOptimize(sink.report.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetLabel(std::string(lodwen::ScanLevelName(level)) + (count ? " count" : " list") +
                 (moji ? " case" : " nocase") + (state.range(3) == 1 ? " every-line" : ""));
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int level = 0; level <= static_cast<int>(ScanLevel::kAvx512); ++level) {
    b->Args({level, 0, 1, 10000});
    b->Args({level, 1, 1, 10000});
    b->Args({level, 0, 0, 10000});
    b->Args({level, 0, 1, 1});
  }
}
BENCHMARK(BM_Search)->Apply(Arguments)->Unit(benchmark::kMillisecond);

// The desktop programs' batch run: the same search with every read counted
// and checked for a stop, against BM_Search at the best level, sparse (1 line
// in 10,000 matches) and dense (every line does).
// state.range(0): 1 = counted; (1): a match on 1 line in this many.
void BM_Progress(benchmark::State& state) {
  const bool counted = state.range(0) != 0;
  const std::string& text = Text(static_cast<unsigned>(state.range(1)));
  LineSearcher searcher;
  lodwen::SearchProgress progress(1);
  for (auto _ : state) {
    ListingSink sink;
    if (counted) {
      lodwen::ProgressReader reader(std::make_unique<MemoryReader>(text), progress);
      searcher.Search(reader, {kKey, true, false}, sink);
    } else {
      MemoryReader reader(text);
      searcher.Search(reader, {kKey, true, false}, sink);
    }
    benchmark::DoNotOptimize(sink.report.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetLabel(std::string(counted ? "counted" : "plain") +
                 (state.range(1) == 1 ? " dense" : " sparse"));
}
BENCHMARK(BM_Progress)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The copy that every search pays: the same bytes moved through the buffer.
void BM_CopyOnly(benchmark::State& state) {
  const std::string& text = Text(10000);
  std::string buffer(LineSearcher::kDefaultBufferSize, '\0');
  for (auto _ : state) {
    MemoryReader reader(text);
    while (reader.Read(buffer.data(), buffer.size()) != 0) benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
