// The batch search against the plain reference: arbitrary file bytes, key and
// flags, spread over several fake files read in small, uneven pieces. The
// report (or the error), and the held key left behind, must be the same; the
// reference's line rules must keep their invariants on every line, and the
// search's own key fold must agree with the reference's. The same files
// under the encoding rule (the Linux program's text, a file that may turn
// out not to be UTF-8 in any of its parts) must give the plain rule's text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encoding/decode.h"
#include "fuzz_check.h"
#include "fuzz_setup.h"
#include "host/fake/fake_host.h"
#include "reference_report.h"
#include "search/encoding_search.h"
#include "search/line_search.h"
#include "search/report.h"
#include "search/text_rules.h"

namespace {

using lodwen::fuzz::Converter;
using lodwen::fuzz::PrintBytes;
using lodwen::fuzz::Require;
using lodwen::reference::FindBytes;
using lodwen::reference::FoldUpper;
using lodwen::reference::SplitLines;
using lodwen::reference::TrimBlanks;

void CheckTextRules(const std::string& bytes, const std::string& key) {
  const std::vector<std::string> lines = SplitLines(bytes);
  std::size_t total = 0;
  for (const std::string& line : lines) {
    Require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
            "a line holds no CR, LF or NUL");
    total += line.size();

    const std::string trimmed = TrimBlanks(line);
    Require(trimmed.empty() || (static_cast<unsigned char>(trimmed.front()) > 0x20 &&
                                static_cast<unsigned char>(trimmed.back()) > 0x20),
            "TrimBlanks leaves no blank at either end");
    Require(line.find(trimmed) != std::string::npos, "TrimBlanks returns a piece of its input");
    Require(TrimBlanks(trimmed) == trimmed, "TrimBlanks is idempotent");

    const std::string folded = FoldUpper(trimmed);
    Require(folded.size() == trimmed.size(), "FoldUpper keeps the length");
    for (std::size_t i = 0; i < folded.size(); ++i) {
      const auto was = static_cast<unsigned char>(trimmed[i]);
      const auto now = static_cast<unsigned char>(folded[i]);
      Require(!(now >= 'a' && now <= 'z'), "FoldUpper leaves no small letter");
      Require(now == was || (was >= 'a' && was <= 'z' && now == was - 0x20),
              "FoldUpper changes only small letters, to their capitals");
    }
    Require(FoldUpper(folded) == folded, "FoldUpper is idempotent");
    Require(lodwen::FoldKey(trimmed) == folded, "the search's key fold equals FoldUpper");

    const std::size_t at = FindBytes(key, trimmed);
    const std::size_t found = trimmed.find(key);
    Require(at == (key.empty() || found == std::string::npos ? 0 : found + 1),
            "FindBytes finds the first occurrence");
  }
  Require(total + lines.size() <= bytes.size() + 1 || lines.empty(),
          "lines and their terminators fit in the bytes");
}

// The report's listing lines, or the count, as one search with its own
// buffer size and scan level finds them.
class CollectingSink final : public lodwen::MatchSink {
 public:
  explicit CollectingSink(bool counting) : counting_(counting) {}
  lodwen::SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    ++count_;
    if (!counting_) {
      lines_ += "f\t" + std::to_string(lineNumber) + "\t" + std::string(trimmedLine) + "\r\n";
    }
    return lodwen::SinkReply::kContinue;
  }
  bool NeedsLineText() const override { return !counting_; }
  std::string Report() const {
    return counting_ ? "f\t" + std::to_string(count_) + "\r\n" : lines_;
  }

 private:
  bool counting_;
  std::string lines_;
  std::uint64_t count_ = 0;
};

// The matching lines of one file under the encoding rule, which may start
// over (Begin again) when the file turns out not to be UTF-8.
class FollowingSink final : public lodwen::MatchSink {
 public:
  explicit FollowingSink(bool counting) : counting_(counting) {}
  bool NeedsLineText() const override { return !counting_; }
  void Begin() override {
    lines_.clear();
    count_ = 0;
  }
  lodwen::SinkReply OnMatch(std::uint64_t lineNumber, std::string_view trimmedLine) override {
    ++count_;
    if (!counting_) lines_.emplace_back(lineNumber, trimmedLine);
    return lodwen::SinkReply::kContinue;
  }
  // As the Linux program's text shows them, the lines in `lines`.
  std::string Text(lodwen::TextEncoding lines, lodwen::TextConverter& converter) const {
    if (counting_) return "f\t" + std::to_string(count_) + "\r\n";
    std::string text;
    for (const auto& [number, line] : lines_) {
      text += "f\t" + std::to_string(number) + "\t";
      lodwen::AppendDecoded(line, lines, lodwen::TextEncoding::kUtf8, converter, text);
      text += "\r\n";
    }
    return text;
  }
  std::uint64_t Matches() const { return count_; }

 private:
  bool counting_;
  std::vector<std::pair<std::uint64_t, std::string>> lines_;
  std::uint64_t count_ = 0;
};

// The sink of a report that names only the files that match: it stops the
// search at the first match, which must not change the file's verdict.
class FirstMatchSink final : public lodwen::MatchSink {
 public:
  explicit FirstMatchSink(bool counting) : counting_(counting) {}
  bool NeedsLineText() const override { return !counting_; }
  void Begin() override { matched = false; }
  lodwen::SinkReply OnMatch(std::uint64_t, std::string_view) override {
    matched = true;
    return lodwen::SinkReply::kStop;
  }
  bool matched = false;

 private:
  bool counting_;
};

// The report's own search uses the widest scan the CPU has and a large
// buffer; this runs every scan level with buffers from 16 bytes up, so that
// chunk boundaries, lines longer than the buffer and CR LF split across
// reads are met on small inputs too, and searches in parts. The level, the
// buffer size and the parts follow from the input's size, so a finding
// replays exactly.
void CheckEveryScanLevel(const std::string& bytes, const lodwen::SearchSettings& settings,
                         lodwen::fake::Files& files, const std::string& argument,
                         std::size_t inputSize) {
  using lodwen::ScanLevel;
  const ScanLevel levels[] = {ScanLevel::kPortable, ScanLevel::kSse2, ScanLevel::kAvx2,
                              ScanLevel::kAvx512};
  const ScanLevel level = levels[inputSize % 4];
  if (!lodwen::ScanLevelSupported(level)) return;
  // From the smallest buffer up to ones that hold several 128-byte rounds.
  static constexpr std::size_t kBufferSizes[] = {16, 17, 31, 64, 100, 161, 300, 4096};
  const std::size_t bufferSize = kBufferSizes[(inputSize / 4) % 8];
  const std::string key = settings.moji ? settings.key : lodwen::FoldKey(settings.key);
  // Whole, or in up to four parts down to a byte each, whose later parts
  // give up at their first match, after a few, or never.
  static constexpr std::size_t kHeld[] = {0, 16, 1 << 20};
  const lodwen::SplitPolicy split{1 + (inputSize / 32) % 4, 1 + (inputSize / 7) % 50,
                                  kHeld[(inputSize / 3) % 3]};
  lodwen::LineSearcher searcher(bufferSize, level, split);
  CollectingSink sink(settings.line);
  const auto reader = files.Open(argument);
  searcher.Search(*reader, lodwen::QueryFor(settings, key), sink);

  lodwen::SearchSettings referenceHeld = settings;
  const std::string expected = *lodwen::reference::BuildReport(referenceHeld, {{"f", bytes}}, "H");
  const std::string actual = "H" + settings.key + "\r\n" + sink.Report();
  // Where one search of this file differs: the search's set-up, then the bytes.
  auto failHere = [&](const char* property, const char* label, const std::string& got,
                      const std::string& wanted) {
    std::fprintf(stderr, "scan level %s, buffer %zu, %zu parts of at least %llu holding %zu\n",
                 lodwen::ScanLevelName(level), bufferSize, split.parts,
                 static_cast<unsigned long long>(split.minPartBytes), split.maxHeldBytes);
    lodwen::fuzz::FailShowing(property,
                              {{"key", settings.key}, {label, got}, {"expected", wanted}});
  };
  if (actual != expected) {
    failHere("one search at every scan level equals the reference", "report", actual, expected);
  }

  // The encoding rule with the same buffer and parts, against the plain rule:
  // the file may turn out not to be UTF-8 in any part, and be searched again.
  lodwen::LineSearcher following(bufferSize, level, split);
  lodwen::EncodingSearch encoded(following, Converter());
  FollowingSink followed(settings.line);
  const lodwen::KeyForms forms =
      lodwen::KeyFormsOf(settings.key, lodwen::TextEncoding::kUtf8, settings.moji, Converter());
  const lodwen::EncodingVerdict text =
      encoded.Follow(files, argument, forms, lodwen::QueryFor(settings, {}), followed);
  std::string followedActual;
  lodwen::AppendValidUtf8("H" + settings.key + "\r\n", followedActual);
  followedActual += followed.Text(text.lines, Converter());
  lodwen::SearchSettings followedHeld = settings;
  const std::string followedExpected =
      *lodwen::reference::FollowedReport(followedHeld, {{"f", bytes}}, "H", Converter());
  if (followedActual != followedExpected) {
    failHere("the encoding rule in parts equals the plain rule", "text", followedActual,
             followedExpected);
  }
  FirstMatchSink first(settings.line);
  const lodwen::EncodingVerdict stopped =
      encoded.Follow(files, argument, forms, lodwen::QueryFor(settings, {}), first);
  Require(stopped.lines == text.lines && stopped.markOnLineOne == text.markOnLineOne,
          "a search stopped at its first match gives the file's encoding as a whole one");
  Require(first.matched == (followed.Matches() > 0),
          "a search stopped at its first match finds one where the whole one does");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // One bit for each setting's flag in the low bits, then the run's choices.
  lodwen::SearchSettings settings;
  const unsigned flags = lodwen::fuzz::ConsumeFlags(input, settings);
  const bool oneUnreadable = (flags & 1) != 0;
  const bool repeatFirst = (flags & 2) != 0;
  static constexpr std::size_t kReadSizes[] = {1, 2, 3, 5, 7, 64, 4096, 1 << 20};
  const std::size_t readSize = kReadSizes[(flags >> 2) & 7];
  settings.key = input.ConsumeRandomLengthString(64);
  const std::size_t fileCount = input.ConsumeIntegralInRange<std::size_t>(1, 4);

  const lodwen::Texts& texts = lodwen::Utf8Texts();
  lodwen::fake::Files files(texts);
  files.readSize = readSize;
  std::vector<std::string> arguments;
  std::vector<lodwen::reference::File> reference;
  const std::size_t unreadableAt =
      oneUnreadable ? input.ConsumeIntegralInRange<std::size_t>(0, fileCount - 1) : fileCount;
  for (std::size_t i = 0; i < fileCount; ++i) {
    std::string bytes = i + 1 < fileCount ? input.ConsumeRandomLengthString(4096)
                                          : input.ConsumeRemainingBytesAsString();
    const std::string name = "f" + std::to_string(i) + ".txt";
    const std::string argument = "C:\\docs\\" + name;
    CheckTextRules(bytes, FoldUpper(settings.key));
    CheckTextRules(bytes, settings.key);
    files.Add(argument, bytes);
    if (i == 0) CheckEveryScanLevel(bytes, settings, files, argument, size);
    if (i == unreadableAt) {
      files.unreadable.insert(argument);
      reference.push_back({name, std::nullopt});
    } else {
      reference.push_back({name, bytes});
    }
    arguments.push_back(argument);
  }
  if (repeatFirst) {
    arguments.push_back(arguments.front());
    reference.push_back(reference.front());
  }

  lodwen::SearchSettings held = settings;
  std::optional<std::string> report;
  std::string error;
  try {
    report =
        lodwen::BuildReport(held, arguments, files, texts.reportHeader, lodwen::ReportEncodings{})
            .text.str();
  } catch (const lodwen::Error& e) {
    error = e.what();
  }
  lodwen::SearchSettings referenceHeld = settings;
  const std::optional<std::string> expected =
      lodwen::reference::BuildReport(referenceHeld, reference, std::string(texts.reportHeader));

  if (report != expected) {
    PrintBytes("key", settings.key);
    if (report) PrintBytes("report", *report);
    if (expected) PrintBytes("expected", *expected);
    PrintBytes("error", error);
    lodwen::fuzz::Fail("the report equals the reference's");
  }
  if (!report) {
    Require(error == lodwen::WithArgument(texts.cannotOpenFile,
                                          "C:\\docs\\f" + std::to_string(unreadableAt) + ".txt"),
            "the error names the load path of the file that cannot be opened");
  }
  Require(held == referenceHeld, "the held settings end as the reference's do");

  // The same files under the encoding rule: the Linux program's text.
  lodwen::SearchSettings followedHeld = settings;
  std::optional<std::string> followed;
  try {
    followed = lodwen::BuildReport(
                   followedHeld, arguments, files, texts.reportHeader,
                   {lodwen::FileEncodings::kFollowed, lodwen::TextEncoding::kUtf8, &Converter()})
                   .text.str();
  } catch (const lodwen::Error&) {
  }
  lodwen::SearchSettings followedReferenceHeld = settings;
  const std::optional<std::string> followedExpected = lodwen::reference::FollowedReport(
      followedReferenceHeld, reference, std::string(texts.reportHeader), Converter());
  if (followed != followedExpected) {
    PrintBytes("key", settings.key);
    if (followed) PrintBytes("text", *followed);
    if (followedExpected) PrintBytes("expected", *followedExpected);
    lodwen::fuzz::Fail("the encoding rule's text equals the plain rule's");
  }
  Require(followedHeld == followedReferenceHeld, "the held settings end as the plain rule's do");
  return 0;
}
