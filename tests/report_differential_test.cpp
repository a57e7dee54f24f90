// The streaming search against the plain reading of the rules, on many
// inputs drawn from the bytes that decide lines, blanks, case and comments.
#include <gtest/gtest.h>

#include <random>

#include "host/fake/fake_host.h"
#include "reference_report.h"
#include "search/report.h"

namespace lodwen {
namespace {

constexpr char kAlphabet[] = {'a',  'A',    ' ',    '\t',   '\'',   '\r', '\n',
                              '\0', '\x83', '\x41', '\x61', '\xff', 'b'};

std::string RandomBytes(std::mt19937& random, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 1);
  std::string bytes(length(random), '\0');
  for (char& c : bytes) c = kAlphabet[pick(random)];
  return bytes;
}

TEST(ReportDifferential, MatchesThePlainAlgorithm) {
  std::mt19937 random(20261211);
  for (int round = 0; round < 20000; ++round) {
    fake::World world;
    world.files.readSize = 1 + random() % 9;
    std::vector<std::string> arguments;
    std::vector<reference::File> files;
    const std::size_t count = 1 + random() % 3;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string path = "C:\\d\\f" + std::to_string(i) + ".txt";
      std::string bytes = RandomBytes(random, 60);
      const bool missing = random() % 25 == 0;
      if (!missing) world.files.Add(path, bytes);
      arguments.push_back(path);
      files.push_back({"f" + std::to_string(i) + ".txt",
                       missing ? std::nullopt : std::optional<std::string>(bytes)});
    }
    // Keys mostly short so that they match often; some with bytes that can
    // never match (TAB, CR, LF) or begin or end in blanks.
    std::string key = RandomBytes(random, 3);
    key.erase(std::remove(key.begin(), key.end(), '\0'), key.end());
    const SearchSettings settings{
        .key = key, .moji = random() % 2 == 0, .line = random() % 2 == 0, .cmt = random() % 2 == 0};

    SearchSettings expectedHeld = settings;
    const auto expected =
        reference::BuildReport(expectedHeld, files, std::string(world.texts.reportHeader));
    SearchSettings held = settings;
    std::optional<std::string> actual;
    try {
      actual =
          BuildReport(held, arguments, world.files, world.texts.reportHeader, ReportEncodings{})
              .text.str();
    } catch (const Error&) {
    }
    ASSERT_EQ(actual, expected) << "round " << round << " key " << testing::PrintToString(key);
    ASSERT_EQ(held, expectedHeld) << "round " << round;
  }
}

}  // namespace
}  // namespace lodwen
