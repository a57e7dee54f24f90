#include "host/posix/huge_page_blocks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/posix/retry.h"

namespace lodwen {
namespace {

// The size of a huge page on x86-64 and of the usual one on arm64; a block
// aligned to it can be backed by huge pages from its first byte.
constexpr std::size_t kHuge = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes) {
  return (bytes + kHuge - 1) / kHuge * kHuge;
}

// The system may refuse huge pages (THP off, an old kernel, no memory to
// compact): the mapping then simply stays in ordinary pages.
void AskForHugePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  ::madvise(start, bytes, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

class HugePageBlocks final : public LargeBlocks {
 public:
  void* Allocate(std::size_t bytes) override {
    void* const block = MapAligned(bytes);
    if (block != nullptr) Held(block, RoundUp(bytes));
    return block;
  }

  void* Grow(void* block, std::size_t oldBytes, std::size_t newBytes) override {
    const std::size_t oldSize = RoundUp(oldBytes);
    const std::size_t newSize = RoundUp(newBytes);
    if (newSize < newBytes) return nullptr;  // wrapped
    if (newSize <= oldSize) return block;
    // In place where the address space behind the block is free: no page
    // moves, and the new range joins the old one's advice.
    if (::mremap(block, oldSize, newSize, 0) != MAP_FAILED) {
      AskForHugePages(static_cast<char*>(block) + oldSize, newSize - oldSize);
      Moved(block, block, newSize);
      return block;
    }
    // Elsewhere, at an aligned address, so that the huge pages already
    // made move whole: only their page tables change hands, no byte is copied.
    void* const fresh = MapAligned(newBytes);
    if (fresh == nullptr) return nullptr;
    if (::mremap(block, oldSize, oldSize, MREMAP_MAYMOVE | MREMAP_FIXED, fresh) == MAP_FAILED) {
      std::memcpy(fresh, block, oldBytes);
      ::munmap(block, oldSize);
    }
    Moved(block, fresh, newSize);
    return fresh;
  }

  void Release(void* block, std::size_t bytes) override {
    if (block == nullptr) return;
    Forget(block);
    ::munmap(block, RoundUp(bytes));
  }

  bool Holds(const void* bytes, std::size_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(bytes);
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Range& range : held_) {
      if (at >= range.start && size <= range.size && at - range.start <= range.size - size) {
        return true;
      }
    }
    return false;
  }

 private:
  struct Range {
    std::uintptr_t start;
    std::size_t size;
  };

  // A fresh mapping of RoundUp(bytes) starting on a huge-page boundary.
  static void* MapAligned(std::size_t bytes) {
    const std::size_t size = RoundUp(bytes);
    if (size < bytes || size + kHuge < size) return nullptr;
    void* const raw =
        ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (rawStart + kHuge - 1) / kHuge * kHuge;
    const std::uintptr_t end = start + size;
    if (start > rawStart) ::munmap(raw, start - rawStart);
    if (rawStart + size + kHuge > end)
      ::munmap(reinterpret_cast<void*>(end), rawStart + size + kHuge - end);
    void* const block = reinterpret_cast<void*>(start);
    AskForHugePages(block, size);
    return block;
  }

  void Held(void* block, std::size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_.push_back({reinterpret_cast<std::uintptr_t>(block), size});
  }
  void Moved(void* from, void* to, std::size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Range& range : held_) {
      if (range.start == reinterpret_cast<std::uintptr_t>(from)) {
        range = {reinterpret_cast<std::uintptr_t>(to), size};
        return;
      }
    }
  }
  void Forget(void* block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->start == reinterpret_cast<std::uintptr_t>(block)) {
        held_.erase(it);
        return;
      }
    }
  }

  std::mutex mutex_;
  std::vector<Range> held_;
};

HugePageBlocks& Blocks() {
  // Never destroyed: buffers with static lifetime may release blocks after
  // main returns.
  static HugePageBlocks* const blocks = new HugePageBlocks;
  return *blocks;
}

}  // namespace

void UseHugePageBlocks() {
  UseLargeBlocks(&Blocks());
}

bool InHugePageBlock(const void* bytes, std::size_t size) {
  return Blocks().Holds(bytes, size);
}

std::size_t HandPagesToPipe(int fd, std::string_view bytes) {
  if (bytes.empty() || !InHugePageBlock(bytes.data(), bytes.size())) return 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    iovec piece{const_cast<char*>(bytes.data() + done), bytes.size() - done};
    const ssize_t handed = RetryOnEintr([&] { return ::vmsplice(fd, &piece, 1, 0); });
    if (handed <= 0) break;
    done += static_cast<std::size_t>(handed);
  }
  return done;
}

}  // namespace lodwen
