#include "search/report_mode.h"

#include "search/report_writer.h"

namespace lodwen {
namespace {

// Every entry sink hears Begin again when the file's search starts over.
class EntrySink : public MatchSink {
 public:
  EntrySink(const ReportMode& mode, ReportWriter& writer) : mode_(mode), writer_(writer) {}
  bool NeedsLineText() const override { return mode_.lineText; }
  void Begin() override { writer_.Restart(); }

 protected:
  ReportWriter& writer() { return writer_; }

 private:
  const ReportMode& mode_;
  ReportWriter& writer_;
};

class ListingSink final : public EntrySink {
 public:
  using EntrySink::EntrySink;
  SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    writer().Entry(lineNumber, trimmedLine);
    return SinkReply::kContinue;
  }
};

class CountSink final : public EntrySink {
 public:
  using EntrySink::EntrySink;
  void Begin() override {
    EntrySink::Begin();
    count_ = 0;
  }
  SinkReply OnMatch(std::uint64_t, std::string_view) override {
    ++count_;
    return SinkReply::kContinue;
  }
  void Finish() override { writer().Entry(count_, {}); }

 private:
  std::uint64_t count_ = 0;
};

template <typename Sink>
std::unique_ptr<MatchSink> Make(const ReportMode& mode, ReportWriter& writer) {
  return std::make_unique<Sink>(mode, writer);
}

}  // namespace

const ReportMode kListingMode{EntryKind::kListing, true, &Make<ListingSink>};
const ReportMode kCountMode{EntryKind::kCount, false, &Make<CountSink>};

const ReportMode& ReportModeFor(const SearchSettings& settings) {
  return settings.line ? kCountMode : kListingMode;
}

}  // namespace lodwen
