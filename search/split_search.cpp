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
  bool fileEnded = false;      // the file ended within the part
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
  bool NeedsLineText() const override { return !countOnly_; }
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

// The file's parts, and what the later ones found, shared with their threads.
struct Parts {
  Parts(FileReader& reader, std::vector<std::uint64_t> partStarts)
      : file(reader),
        starts(std::move(partStarts)),
        outcomes(starts.size()),
        finished(starts.size()),
        done(starts.size()) {
    // Every part's future exists before any thread starts, as a part may
    // wait for the next one at once.
    for (std::size_t i = 1; i < starts.size(); ++i) done[i] = finished[i].get_future().share();
  }

  std::size_t Count() const { return starts.size(); }
  std::uint64_t End(std::size_t part) const {
    return part + 1 < starts.size() ? starts[part + 1] : std::numeric_limits<std::uint64_t>::max();
  }
  // A later part's outcome once it is done; its read failure, if it met
  // one, is thrown here.
  const PartOutcome& Await(std::size_t part) {
    done[part].get();
    return outcomes[part];
  }
  void Abandon(std::size_t part) {
    std::size_t first = firstAbandoned.load();
    while (part < first && !firstAbandoned.compare_exchange_weak(first, part)) {
    }
  }

  FileReader& file;
  std::vector<std::uint64_t> starts;  // where each part begins; the first at 0
  std::vector<PartOutcome> outcomes;
  std::vector<std::promise<void>> finished;    // set by a later part's thread
  std::vector<std::shared_future<void>> done;  // a later part's end, or its failure
  std::atomic<bool> stop{false};
  // The first part that found the text not UTF-8 where the query required
  // it: the parts after it end at their next read, as the search is void
  // unless a NUL ends the text before. The parts before it read on.
  std::atomic<std::size_t> firstAbandoned{std::numeric_limits<std::size_t>::max()};
};

// One part's bytes. At the next part's start the text ends here, unless that
// part gave up: then this one reads on through it, to the start after. A
// later part told to stop finds its text ended. A read that finds nothing
// before the part's end is the file's end: the file shrank under the search.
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
        fileEnded_ = got == 0;
        return got;
      }
      // Waits for the next part; its read failure surfaces here, where one
      // reader going front to back would have met it.
      if (!parts_.Await(next_).gaveUp) return 0;
      end_ = parts_.End(next_);
      ++next_;
    }
  }
  std::size_t NextPart() const { return next_; }
  bool Stopped() const { return stopped_; }
  bool FileEnded() const { return fileEnded_; }

 private:
  Parts& parts_;
  std::size_t part_;
  std::uint64_t at_;
  std::uint64_t end_;
  std::size_t next_;
  bool stoppable_;  // the first part always runs to its end
  bool stopped_ = false;
  bool fileEnded_ = false;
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

// The whole file read at offsets, from its start: once a search has read at
// offsets, which on some systems moves Read's place too, it goes on so.
class ReaderAtOffsets final : public FileReader {
 public:
  explicit ReaderAtOffsets(FileReader& file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t got = file_.ReadAt(at_, buffer, capacity);
    at_ += got;
    return got;
  }

 private:
  FileReader& file_;
  std::uint64_t at_ = 0;
};

// The later parts, each searched on a thread of its own by `search(part)`.
// However the search ends, they are told to stop and are joined before the
// parts' state goes.
class LaterParts {
 public:
  template <typename Search>
  LaterParts(Parts& parts, const Search& search) : parts_(parts) {
    threads_.reserve(parts.Count() - 1);
    std::size_t launched = 1;
    try {
      for (; launched < parts.Count(); ++launched) {
        threads_.emplace_back([&parts, search, i = launched] {
          try {
            search(i);
            parts.finished[i].set_value();
          } catch (...) {
            parts.finished[i].set_exception(std::current_exception());
          }
        });
      }
    } catch (const std::system_error&) {
      // The parts never started count as given up, for the ones running may
      // be waiting for them; those end here.
      for (std::size_t i = launched; i < parts.Count(); ++i) {
        parts.outcomes[i] = GaveUp();
        parts.finished[i].set_value();
      }
      parts.stop = true;
      threads_.clear();
      allRunning_ = false;
    }
  }
  ~LaterParts() { parts_.stop = true; }  // the threads join after this
  LaterParts(const LaterParts&) = delete;
  LaterParts& operator=(const LaterParts&) = delete;

  // False when a part found no thread: none runs any more.
  bool AllRunning() const { return allRunning_; }

 private:
  Parts& parts_;
  std::vector<std::jthread> threads_;
  bool allRunning_ = true;
};

// Hands `part`'s matches to `sink`, numbered after the `linesBefore` lines
// of the parts before it.
SinkReply ReplayPart(const PartOutcome& part, MatchSink& sink, std::uint64_t linesBefore) {
  if (!sink.NeedsLineText()) {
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

// Searches a later part on its own thread, holding its matches in its
// outcome until the parts before it are done.
void SearchLaterPart(Parts& parts, std::size_t i, const LineQuery& query, bool countOnly,
                     std::size_t maxHeldBytes, LineBuffer& buffer, const ScanKernels& kernels) {
  PartOutcome& out = parts.outcomes[i];
  PartReader partReader(parts, i);
  HoldingSink held(out, countOnly, maxHeldBytes);
  try {
    // A stop here is the holding sink's: the part gives up, and its findings go.
    const PassEnd end = SearchPass(partReader, query, held, buffer, kernels, AfterStop::kEnd);
    if (end.outcome.ending == SearchEnding::kNotUtf8) {
      out.utf8 = Utf8Verdict::kInvalid;
      out.abandoned = true;
      parts.Abandon(i);
    } else if (end.outcome.ending == SearchEnding::kStopped || partReader.Stopped()) {
      out = GaveUp();
    } else {
      out.lineEnds = end.lineEnds;
      out.textEnded = end.textEnded;
      out.fileEnded = partReader.FileEnded();
      out.continuesAt = partReader.NextPart();
      out.utf8 = end.outcome.utf8;
    }
  } catch (const std::bad_alloc&) {
    // The part before reads on through with what memory is left.
    out = GaveUp();
  }
}

SearchOutcome SearchAsOne(FileReader& file, const LineQuery& query, MatchSink& sink,
                          LineBuffer& buffer, const ScanKernels& kernels) {
  ReaderAtOffsets whole(file);
  return SearchPass(whole, query, sink, buffer, kernels).outcome;
}

const SearchOutcome kNotUtf8{SearchEnding::kNotUtf8, Utf8Verdict::kInvalid, false};

// After the first part, which read up to part `next`: the later parts'
// matches in file order, and what each found out about the text merged
// into the first part's findings. Once the sink has stopped, the parts are
// still waited for when the query asks whether the text is UTF-8, as the
// verdict is the whole text's. The text ends in the first part, in file
// order, that met a NUL or the file's end: a file cut short under the
// search is reported as far as it was read, and what a later part read
// before the cut, past that end, would be numbered wrongly and is dropped.
SearchOutcome ReplayInOrder(Parts& parts, std::size_t next, const PassEnd& first,
                            bool firstFileEnded, bool watch, MatchSink& sink) {
  SearchOutcome outcome = first.outcome;
  if (outcome.ending == SearchEnding::kNotUtf8 || first.textEnded || firstFileEnded) {
    return outcome;
  }
  // Stopped, and no later part can change what is known of the text.
  const auto settled = [&] {
    return outcome.ending == SearchEnding::kStopped &&
           (!watch || outcome.utf8 == Utf8Verdict::kInvalid);
  };
  std::uint64_t linesBefore = first.lineEnds;
  for (std::size_t i = next; i < parts.Count() && !settled(); i = parts.outcomes[i].continuesAt) {
    const PartOutcome& part = parts.Await(i);
    // The part before one that gave up reads on through it, and ends the
    // text there if the file ended first; stopping is the safe side anyway.
    if (part.gaveUp) break;
    // No NUL before it: the text is not UTF-8. (The parts after it, cut
    // short, are not looked at.)
    if (part.abandoned) return kNotUtf8;
    // Each part starts at a line start, so no UTF-8 sequence spans two, and
    // the text is UTF-8 when every part up to the first NUL is.
    if (part.utf8 == Utf8Verdict::kInvalid) outcome.utf8 = Utf8Verdict::kInvalid;
    if (outcome.ending != SearchEnding::kStopped &&
        ReplayPart(part, sink, linesBefore) == SinkReply::kStop) {
      outcome.ending = SearchEnding::kStopped;
    }
    if (part.textEnded || part.fileEnded) break;
    linesBefore += part.lineEnds;
  }
  return outcome;
}

}  // namespace

SplitPolicy SplitPolicy::ForThisMachine() {
  const std::size_t parts = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  const std::size_t held = (std::size_t{4} << 20) / std::max<std::size_t>(parts - 1, 1);
  return {parts, std::uint64_t{4} << 20, held};
}

SplitSearch::SplitSearch(SplitPolicy policy, std::size_t bufferSize, const ScanKernels& kernels)
    : policy_(policy), bufferSize_(bufferSize), kernels_(kernels) {}

std::optional<SearchOutcome> SplitSearch::Search(FileReader& reader, const LineQuery& query,
                                                 MatchSink& sink, LineBuffer& first) {
  if (policy_.parts < 2) return std::nullopt;
  const std::uint64_t size = reader.SizeForReadAt();
  const std::uint64_t wanted = std::min<std::uint64_t>(
      policy_.parts, size / std::max<std::uint64_t>(policy_.minPartBytes, 1));
  if (wanted < 2) return std::nullopt;

  Parts parts(reader, PartStarts(reader, size, wanted));
  if (parts.Count() < 2) return SearchAsOne(reader, query, sink, first, kernels_);
  while (buffers_.size() < parts.Count() - 1) buffers_.emplace_back(bufferSize_);
  const bool countOnly = !sink.NeedsLineText();
  const LaterParts later(parts, [this, &parts, &query, countOnly](std::size_t i) {
    SearchLaterPart(parts, i, query, countOnly, policy_.maxHeldBytes, buffers_[i - 1], kernels_);
  });
  // Without a thread for each part nothing has reached the sink yet, so the
  // file is searched as one.
  if (!later.AllRunning()) return SearchAsOne(reader, query, sink, first, kernels_);

  PartReader head(parts, 0);
  const PassEnd headEnd = SearchPass(head, query, sink, first, kernels_);
  // On the way out, the later parts stop and end.
  return ReplayInOrder(parts, head.NextPart(), headEnd, head.FileEnded(),
                       query.utf8 != Utf8Watch::kNo, sink);
}

}  // namespace lodwen
