// The streaming search against the plain reading of the rules, on many
// inputs drawn from the bytes that decide lines, blanks, case and comments.
#include <gtest/gtest.h>

#include <random>

#include "host/fake/fake_host.h"
#include "random_run.h"
#include "reference_report.h"
#include "search/report.h"
#include "settings_rows.h"

namespace lodwen {
namespace {

constexpr char kAlphabet[] = {'a',  'A',    ' ',    '\t',   '\'',   '\r', '\n',
                              '\0', '\x83', '\x41', '\x61', '\xff', 'b'};

TEST(ReportDifferential, MatchesThePlainAlgorithm) {
  std::mt19937 random(20261211);
  // Taken in turn, so that every setting is tried on and off with every other.
  const std::vector<SearchSettings> flags = rows::EveryFlagCombination();
  for (int round = 0; round < 20000; ++round) {
    fake::World world;
    const random_run::Run run = random_run::DrawRun(random, world, [&](std::size_t i) {
      std::string bytes = random_run::DrawPieces(random, kAlphabet, 60);
      const bool missing = random() % 25 == 0;
      return reference::File{"f" + std::to_string(i) + ".txt",
                             missing ? std::nullopt : std::optional<std::string>(bytes)};
    });
    // Keys mostly short so that they match often; some with bytes that can
    // never match (TAB, CR, LF) or begin or end in blanks.
    std::string key = random_run::DrawPieces(random, kAlphabet, 3);
    key.erase(std::remove(key.begin(), key.end(), '\0'), key.end());
    SearchSettings settings = flags[static_cast<std::size_t>(round) % flags.size()];
    settings.key = key;

    SearchSettings expectedHeld = settings;
    const auto expected =
        reference::BuildReport(expectedHeld, run.files, std::string(world.texts.reportHeader));
    SearchSettings held = settings;
    std::optional<std::string> actual;
    try {
      actual =
          BuildReport(held, run.arguments, world.files, world.texts.reportHeader, ReportEncodings{})
              .text.str();
    } catch (const Error&) {
    }
    ASSERT_EQ(actual, expected) << "round " << round << " key " << testing::PrintToString(key)
                                << " " << rows::DescribeFlags(settings);
    ASSERT_EQ(held, expectedHeld) << "round " << round;
  }
}

}  // namespace
}  // namespace lodwen
