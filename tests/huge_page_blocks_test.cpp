// Report blocks in mappings of their own: bytes kept through every growth,
// whether the block grows in place or moves, and pages handed to a pipe that
// stay as they were handed after their block is gone and its range reused.
#include "host/posix/huge_page_blocks.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include "tests/byte_pattern.h"

#include <string>
#include <utility>

#include "core/byte_buffer.h"

namespace lodwen {
namespace {

class WithHugePageBlocks : public ::testing::Test {
 protected:
  void SetUp() override { UseHugePageBlocks(); }
  void TearDown() override { UseLargeBlocks(nullptr); }
};

// Two buffers growing by turns: each one's mappings often stand right behind
// the other's block, so growths both in place and by moving to a fresh
// range happen.
TEST_F(WithHugePageBlocks, BuffersKeepTheirBytesThroughEveryGrowth) {
  ByteBuffer buffers[2];
  std::string expected[2];
  for (unsigned step = 0; step < 24; ++step) {
    const std::size_t n = (std::size_t{700} << 10) * (step % 5 + 1) + step;
    const std::string piece = Pattern(n, step);
    buffers[step % 2].append(piece);
    expected[step % 2] += piece;
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(buffers[i] == expected[i]) << i;
    EXPECT_TRUE(InHugePageBlock(buffers[i].data(), buffers[i].size())) << i;
  }
  ByteBuffer moved(std::move(buffers[0]));
  EXPECT_TRUE(moved == expected[0]);
}

TEST_F(WithHugePageBlocks, KnowsWhichBytesLieInItsBlocks) {
  const std::string heap = Pattern(100, 0);
  EXPECT_FALSE(InHugePageBlock(heap.data(), heap.size()));
  const char* start = nullptr;
  std::size_t size = 0;
  {
    ByteBuffer large(Pattern(std::size_t{6} << 20, 1));
    start = large.data();
    size = large.size();
    EXPECT_TRUE(InHugePageBlock(start, size));
    EXPECT_TRUE(InHugePageBlock(start + 10, size - 10));
    // Past the end of the block's mapping.
    EXPECT_FALSE(InHugePageBlock(start, std::size_t{64} << 20));
  }
  EXPECT_FALSE(InHugePageBlock(start, size));
}

// The pipe refers to the report's pages, not a copy; the report going and a
// new block taking its range must not change what the reader gets.
TEST_F(WithHugePageBlocks, PagesHandedToAPipeStayAsHandedAfterTheirBlockGoes) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_GE(::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20), 1 << 20);
  constexpr std::size_t kHanded = 600 << 10;
  std::string handed;
  {
    ByteBuffer report(Pattern(std::size_t{5} << 20, 7));
    handed = std::string(report.view().substr(3, kHanded));
    EXPECT_EQ(HandPagesToPipe(ends[1], report.view().substr(3, kHanded)), kHanded);
  }
  ByteBuffer after(std::string(std::size_t{5} << 20, 'X'));
  std::string read(kHanded, '\0');
  std::size_t got = 0;
  while (got < kHanded) {
    const ssize_t n = ::read(ends[0], read.data() + got, kHanded - got);
    ASSERT_GT(n, 0);
    got += static_cast<std::size_t>(n);
  }
  EXPECT_TRUE(read == handed);
  // Bytes of the heap are never handed over: the heap reuses its memory.
  EXPECT_EQ(HandPagesToPipe(ends[1], handed), 0u);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace lodwen
