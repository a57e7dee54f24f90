#include "search/split_search.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "search/line_pass.h"

namespace lodwen {
namespace {

// What a later part found, held until every part before it is done.
struct PartOutcome {
  bool gaveUp = false;
  bool textEnded = false;
  std::uint64_t lineEnds = 0;  // from the part's start
  std::uint64_t matches = 0;
  std::string text;                                         // the matched lines, end to end
  std::vector<std::pair<std::uint64_t, std::size_t>> ends;  // line number, end in `text`
  std::size_t continuesAt = 0;  // the part after the last one this part read through
  Utf8Verdict utf8 = Utf8Verdict::kUnchecked;
  bool abandoned = false;  // not UTF-8 where the query required it
};

PartOutcome GaveUp() {
  PartOutcome out;
  out.gaveUp = true;
  return out;
}

// Holds a later part's matches; stops the part once they would pass its
// allowance.
class HoldingSink final : public MatchSink {
 public:
  HoldingSink(PartOutcome& out, bool countOnly, std::size_t maxBytes)
      : out_(out), countOnly_(countOnly), maxBytes_(maxBytes) {}
  bool CountOnly() const override { return countOnly_; }
  SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    ++out_.matches;
    if (countOnly_) return SinkReply::kContinue;
    const std::size_t held = out_.text.size() + out_.ends.size() * sizeof out_.ends[0];
    if (held > maxBytes_ || trimmedLine.size() + sizeof out_.ends[0] > maxBytes_ - held) {
      return SinkReply::kStop;
    }
    out_.text += trimmedLine;
    out_.ends.emplace_back(lineNumber, out_.text.size());
    return SinkReply::kContinue;
  }

 private:
  PartOutcome& out_;
  bool countOnly_;
  std::size_t maxBytes_;
};

// Hands `part`'s matches to `sink`, numbered after the `linesBefore` lines
// of the parts before it.
SinkReply Replay(const PartOutcome& part, MatchSink& sink, std::uint64_t linesBefore) {
  if (sink.CountOnly()) {
    for (std::uint64_t i = 0; i < part.matches; ++i) {
      if (sink.OnMatch(0, {}) == SinkReply::kStop) return SinkReply::kStop;
    }
    return SinkReply::kContinue;
  }
  std::size_t begin = 0;
  for (const auto& [lineNumber, end] : part.ends) {
    const std::string_view line = std::string_view(part.text).substr(begin, end - begin);
    if (sink.OnMatch(linesBefore + lineNumber, line) == SinkReply::kStop) return SinkReply::kStop;
    begin = end;
  }
  return SinkReply::kContinue;
}

struct Parts {
  FileReader& file;
  std::vector<std::uint64_t> starts;  // where each part begins; the first at 0
  std::vector<PartOutcome> outcomes;
  std::vector<std::shared_future<void>> done;  // a later part's end, or its failure
  std::atomic<bool> stop{false};
  // The first part that found the text not UTF-8 where the query required
  // it: the parts after it end at their next read, as the search is void
  // unless a NUL ends the text before. The parts before it read on.
  std::atomic<std::size_t> firstAbandoned{std::numeric_limits<std::size_t>::max()};

  void Abandon(std::size_t part) {
    std::size_t first = firstAbandoned.load();
    while (part < first && !firstAbandoned.compare_exchange_weak(first, part)) {
    }
  }

  std::uint64_t End(std::size_t part) const {
    return part + 1 < starts.size() ? starts[part + 1] : std::numeric_limits<std::uint64_t>::max();
  }
};

// One part's bytes. At the next part's start the text ends here, unless that
// part gave up: then this one reads on through it, to the start after. A
// later part told to stop finds its text ended.
class PartReader final : public FileReader {
 public:
  PartReader(Parts& parts, std::size_t part)
      : parts_(parts),
        part_(part),
        at_(parts.starts[part]),
        end_(parts.End(part)),
        next_(part + 1),
        stoppable_(part > 0) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    for (;;) {
      if ((stoppable_ && parts_.stop.load(std::memory_order_relaxed)) ||
          part_ > parts_.firstAbandoned.load(std::memory_order_relaxed)) {
        stopped_ = true;
        return 0;
      }
      if (at_ < end_) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end_ - at_));
        const std::size_t got = parts_.file.ReadAt(at_, buffer, wanted);
        at_ += got;
        return got;
      }
      // Waits for the next part; its read failure surfaces here, where one
      // reader going front to back would have met it.
      parts_.done[next_].get();
      if (!parts_.outcomes[next_].gaveUp) return 0;
      end_ = parts_.End(next_);
      ++next_;
    }
  }
  std::size_t NextPart() const { return next_; }
  bool Stopped() const { return stopped_; }

 private:
  Parts& parts_;
  std::size_t part_;
  std::uint64_t at_;
  std::uint64_t end_;
  std::size_t next_;
  bool stoppable_;  // the first part always runs to its end
  bool stopped_ = false;
};

// The first line start at or after `from + 1`: just after the first line end
// from `from` on, looking no further than `window` bytes. None when a NUL,
// the window's end or a failing read comes first.
std::optional<std::uint64_t> LineStartAfter(FileReader& file, std::uint64_t from,
                                            std::vector<char>& window) {
  std::size_t got = 0;
  try {
    while (got < window.size()) {
      const std::size_t n = file.ReadAt(from + got, window.data() + got, window.size() - got);
      if (n == 0) break;
      got += n;
    }
  } catch (const Error&) {
    // The search meets this failure where a reader going front to back would
    // (and not at all when a NUL ends the text before it).
    return std::nullopt;
  }
  for (std::size_t i = 0; i < got; ++i) {
    const char c = window[i];
    if (c == 0) return std::nullopt;
    if (c == '\n') return from + i + 1;
    if (c == '\r') {
      if (i + 1 == got) return std::nullopt;  // a CR LF may go on past the window
      if (window[i + 1] != '\n') return from + i + 1;
    }
  }
  return std::nullopt;
}

// Where each of up to `wanted` parts of a `size`-byte file begins: the first
// at 0, each other at the first line start after its even share's start. A
// long line across a share's start only moves that start on; one longer
// than the window merges the two shares.
std::vector<std::uint64_t> PartStarts(FileReader& file, std::uint64_t size, std::uint64_t wanted) {
  std::vector<std::uint64_t> starts{0};
  std::vector<char> window(std::min<std::uint64_t>(std::uint64_t{64} << 10, size));
  for (std::uint64_t i = 1; i < wanted; ++i) {
    const auto start = LineStartAfter(file, size / wanted * i - 1, window);
    if (start && *start > starts.back() && *start < size) starts.push_back(*start);
  }
  return starts;
}

}  // namespace

SplitPolicy SplitPolicy::ForThisMachine() {
  const std::size_t parts = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  const std::size_t held = (std::size_t{4} << 20) / std::max<std::size_t>(parts - 1, 1);
  return {parts, std::uint64_t{4} << 20, held};
}

SplitSearch::SplitSearch(SplitPolicy policy, std::size_t bufferSize, const ScanKernels& kernels)
    : policy_(policy), bufferSize_(bufferSize), kernels_(kernels) {}

std::optional<SearchEnd> SplitSearch::Search(FileReader& reader, const LineQuery& query,
                                             MatchSink& sink, LineBuffer& first) {
  if (policy_.parts < 2) return std::nullopt;
  const std::uint64_t size = reader.SizeForReadAt();
  const std::uint64_t wanted = std::min<std::uint64_t>(
      policy_.parts, size / std::max<std::uint64_t>(policy_.minPartBytes, 1));
  if (wanted < 2) return std::nullopt;

  Parts parts{reader, PartStarts(reader, size, wanted), {}, {}, {}};
  // Once it has read at offsets, which on some systems moves Read's place
  // too, a search that does not split goes on reading at offsets.
  const auto searchAsOne = [&] {
    parts.starts.resize(1);
    PartReader whole(parts, 0);
    return SearchPass(whole, query, sink, first, kernels_).text;
  };
  const std::size_t count = parts.starts.size();
  if (count < 2) return searchAsOne();
  parts.outcomes.resize(count);
  // Every part's future exists before any thread starts, as a part may wait
  // for the next one at once.
  std::vector<std::promise<void>> finished(count);
  parts.done.resize(count);
  for (std::size_t i = 1; i < count; ++i) parts.done[i] = finished[i].get_future().share();
  while (buffers_.size() < count - 1) buffers_.emplace_back(bufferSize_);

  const bool countOnly = sink.CountOnly();
  const auto runPart = [this, &parts, &query, countOnly](std::size_t i) {
    PartOutcome& out = parts.outcomes[i];
    PartReader partReader(parts, i);
    HoldingSink held(out, countOnly, policy_.maxHeldBytes);
    try {
      const PassEnd end = SearchPass(partReader, query, held, buffers_[i - 1], kernels_);
      if (end.text.abandoned) {
        out.utf8 = Utf8Verdict::kInvalid;
        out.abandoned = true;
        parts.Abandon(i);
      } else if (end.stopped || partReader.Stopped()) {
        out = GaveUp();
      } else {
        out.lineEnds = end.lineEnds;
        out.textEnded = end.textEnded;
        out.continuesAt = partReader.NextPart();
        out.utf8 = end.text.utf8;
      }
    } catch (const std::bad_alloc&) {
      // The part before reads on through with what memory is left.
      out = GaveUp();
    }
  };
  // Whatever happens to the first part, the later ones stop and end before
  // their state goes (all declared above).
  std::vector<std::thread> threads;
  threads.reserve(count);
  const auto stopAll = [&parts, &threads] {
    parts.stop = true;
    for (std::thread& thread : threads) {
      if (thread.joinable()) thread.join();
    }
  };
  struct AtExit {
    decltype(stopAll)& run;
    ~AtExit() { run(); }
  } atExit{stopAll};

  std::size_t launched = 1;
  try {
    for (; launched < count; ++launched) {
      threads.emplace_back([&runPart, &finished, i = launched] {
        try {
          runPart(i);
          finished[i].set_value();
        } catch (...) {
          finished[i].set_exception(std::current_exception());
        }
      });
    }
  } catch (const std::system_error&) {
    // No thread for a part: nothing has reached the sink yet, so the file is
    // searched as one. The parts never started count as given up, for the
    // ones running may be waiting for them.
    for (std::size_t i = launched; i < count; ++i) {
      parts.outcomes[i] = GaveUp();
      finished[i].set_value();
    }
    stopAll();
    return searchAsOne();
  }

  PartReader head(parts, 0);
  const PassEnd headEnd = SearchPass(head, query, sink, first, kernels_);
  const SearchEnd abandoned{Utf8Verdict::kInvalid, false, true};
  if (headEnd.text.abandoned) return abandoned;  // the parts stop on the way out
  SearchEnd text = headEnd.text;
  if (headEnd.textEnded || headEnd.stopped) return text;
  std::uint64_t linesBefore = headEnd.lineEnds;
  for (std::size_t i = head.NextPart(); i < count; i = parts.outcomes[i].continuesAt) {
    parts.done[i].get();
    const PartOutcome& part = parts.outcomes[i];
    // Only when the file shrank under the search can the part where the one
    // before it ended have given up; its bytes are gone.
    if (part.gaveUp) break;
    // No NUL before it: the text is not UTF-8. (The parts after it, cut
    // short, are not looked at.)
    if (part.abandoned) return abandoned;
    // Each part starts at a line start, so no UTF-8 sequence spans two, and
    // the text is UTF-8 when every part up to the first NUL is.
    if (part.utf8 == Utf8Verdict::kInvalid) text.utf8 = Utf8Verdict::kInvalid;
    if (Replay(part, sink, linesBefore) == SinkReply::kStop) break;
    if (part.textEnded) break;
    linesBefore += part.lineEnds;
  }
  return text;
}

}  // namespace lodwen
