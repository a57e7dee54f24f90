// The block a report grows in: what it holds after any mix of growth,
// truncation and moves is exactly what was written, and a growth that
// cannot be had changes nothing.
#include "core/byte_buffer.h"

#include <gtest/gtest.h>

#include "tests/byte_pattern.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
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

// Large blocks that keep a list of what they hold and always move a block
// that grows, scribbling over the old copy, so that a buffer still using
// a block it no longer owns shows in its bytes.
class RecordingBlocks final : public LargeBlocks {
 public:
  bool refuseAllocate = false;
  bool refuseGrow = false;
  std::map<void*, std::size_t> held;

  void* Allocate(std::size_t bytes) override {
    if (refuseAllocate) return nullptr;
    void* block = std::malloc(bytes);
    held[block] = bytes;
    return block;
  }
  void* Grow(void* block, std::size_t oldBytes, std::size_t newBytes) override {
    EXPECT_EQ(held.at(block), oldBytes);
    if (refuseGrow) return nullptr;
    void* moved = Allocate(newBytes);
    std::memcpy(moved, block, oldBytes);
    Release(block, oldBytes);
    return moved;
  }
  void Release(void* block, std::size_t bytes) override {
    EXPECT_EQ(held.at(block), bytes);
    held.erase(block);
    std::memset(block, 0x5a, bytes);
    std::free(block);
  }
};

class Installed {
 public:
  explicit Installed(LargeBlocks* blocks) { UseLargeBlocks(blocks); }
  ~Installed() { UseLargeBlocks(nullptr); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

// A buffer that grows past a few megabytes moves to the host's blocks with
// its bytes, grows there, and gives the block back, with the size it was
// given, when it goes; a move hands the block over without a second owner.
TEST(ByteBuffer, LeavesTheHeapForTheHostsLargeBlocksWithItsBytes) {
  RecordingBlocks blocks;
  const Installed installed(&blocks);
  std::string expected;
  {
    ByteBuffer buffer;
    for (const std::size_t n : {std::size_t{1000}, std::size_t{3} << 20, std::size_t{2} << 20,
                                std::size_t{9} << 20, std::size_t{5}}) {
      const std::string piece = Pattern(n, static_cast<unsigned>(expected.size()));
      buffer.append(piece);
      expected += piece;
      ASSERT_TRUE(buffer == expected) << n;
    }
    ASSERT_EQ(blocks.held.size(), 1u);
    EXPECT_EQ(blocks.held.begin()->first, buffer.data());
    ByteBuffer taken(std::move(buffer));
    ByteBuffer assigned;
    assigned = std::move(taken);
    EXPECT_TRUE(assigned == expected);
    EXPECT_EQ(blocks.held.size(), 1u);
  }
  EXPECT_TRUE(blocks.held.empty());  // released once, by the last owner
}

// Where the host has no block to give, the heap serves; where a held block
// cannot grow, the growth fails as any other and the bytes stay.
TEST(ByteBuffer, AHostThatRefusesLargeBlocksCostsNoBytes) {
  struct Case {
    const char* name;
    bool refuseAllocate;
    bool refuseGrow;
    std::size_t first;  // held before the growth
    bool grows;
  };
  for (const Case& c :
       {Case{"no block to give", true, false, 1000, true},
        Case{"no growth of a held block", false, true, std::size_t{5} << 20, false}}) {
    RecordingBlocks blocks;
    const Installed installed(&blocks);
    blocks.refuseAllocate = c.refuseAllocate;
    blocks.refuseGrow = c.refuseGrow;
    ByteBuffer buffer(Pattern(c.first, 1));
    const std::string before = buffer.str();
    const std::string more = Pattern(std::size_t{8} << 20, 2);
    if (c.grows) {
      buffer.append(more);
      EXPECT_TRUE(buffer == before + more) << c.name;
      EXPECT_TRUE(blocks.held.empty()) << c.name;
    } else {
      EXPECT_THROW(buffer.append(more), std::bad_alloc) << c.name;
      EXPECT_TRUE(buffer == before) << c.name;
    }
  }
}

}  // namespace
}  // namespace lodwen
