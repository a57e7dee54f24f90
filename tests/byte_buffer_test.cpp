// The block a report grows in: what it holds after any mix of growth,
// truncation and moves is exactly what was written, and a growth that
// cannot be had changes nothing.
#include "core/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace lodwen {
namespace {

// Pieces of sizes around the block's steps, written by each way in, against
// the same bytes in a string.
TEST(ByteBuffer, HoldsExactlyWhatWasWrittenThroughEveryGrowth) {
  ByteBuffer buffer;
  std::string expected;
  unsigned char next = 0;
  const auto piece = [&](std::size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(next++);
    return bytes;
  };
  const std::size_t sizes[] = {0, 1, 4095, 1, 4096, 3, 70000, 1 << 20, 5, (3 << 20) + 7, 2};
  int way = 0;
  for (const std::size_t n : sizes) {
    const std::string bytes = piece(n);
    switch (way++ % 3) {
      case 0:
        buffer.append(bytes);
        break;
      case 1:
        if (n > 0) std::memcpy(buffer.Extend(n), bytes.data(), n);
        break;
      case 2:
        for (const char c : bytes) buffer.push_back(c);
        break;
    }
    expected += bytes;
    ASSERT_EQ(buffer.size(), expected.size());
  }
  EXPECT_TRUE(buffer == expected);
  // Cut back and written over: the new bytes, not the old, follow the cut.
  buffer.Truncate(10);
  expected.resize(10);
  buffer += "after the cut";
  expected += "after the cut";
  EXPECT_EQ(buffer.str(), expected);
}

TEST(ByteBuffer, AGrowthThatCannotBeHadChangesNothing) {
  ByteBuffer buffer("kept");
  for (const std::size_t n :
       {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() / 2}) {
    EXPECT_THROW(buffer.Extend(n), std::bad_alloc) << n;
    EXPECT_EQ(buffer.str(), "kept") << n;
  }
  buffer += " and more";
  EXPECT_EQ(buffer.str(), "kept and more");
}

TEST(ByteBuffer, AMoveTakesTheBlockAndLeavesAnEmptyOneThatStillWorks) {
  ByteBuffer first("report");
  const char* block = first.data();
  ByteBuffer second(std::move(first));
  EXPECT_EQ(second.data(), block);  // taken over, not copied
  EXPECT_EQ(second.str(), "report");
  EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): a moved-from block is reusable
  first += "again";
  EXPECT_EQ(first.str(), "again");
  second = std::move(first);
  EXPECT_EQ(second.str(), "again");
  const ByteBuffer copy(second.view());
  EXPECT_NE(copy.data(), second.data());
  EXPECT_EQ(copy.str(), "again");
}

}  // namespace
}  // namespace lodwen
