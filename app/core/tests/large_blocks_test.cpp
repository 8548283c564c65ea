// The small-block reserve: touched heap pages that small blocks use and images do not take.

#include "core/utils/large_blocks.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace grivvet::app;

TEST(SmallBlockHeap, SmallBlocksComeFromTheReserveAndImagesStayMapped) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps no glibc heap";
#else
  keepLargeBlocksMapped();
  reserveSmallBlockHeap(std::size_t(8) << 20);
  const struct mallinfo2 before = mallinfo2();
  EXPECT_GE(before.fordblks, std::size_t(7) << 20);

  // An image-sized block gets a mapping of its own, however much free heap there is.
  void* image = std::malloc(512 * 1024);
  const struct mallinfo2 withImage = mallinfo2();
  EXPECT_GE(withImage.hblkhd, before.hblkhd + 512 * 1024);
  EXPECT_EQ(withImage.arena, before.arena);
  std::free(image);

  // Four megabytes of tree-sized blocks fit in the reserve: the heap does not grow for them.
  std::vector<void*> blocks;
  for (std::size_t n = 0; n < (std::size_t(4) << 20); n += 200) blocks.push_back(std::malloc(200));
  EXPECT_EQ(mallinfo2().arena, before.arena);
  for (void* b : blocks) std::free(b);
#endif
}

// A closed battle's trim gives the free reserve's pages back; the next battle's load touches them
// again, in the reserve's own room: resident memory comes back without the heap growing, and all
// of it is free for the battle's small blocks.
TEST(SmallBlockHeap, WarmingTouchesTheTrimmedReserveAgainInItsOwnRoom) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps no glibc heap";
#else
  auto residentBytes = [] {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    return std::size_t(resident) * 4096;
  };
  keepLargeBlocksMapped();
  reserveSmallBlockHeap(std::size_t(8) << 20);
  malloc_trim(0);
  const struct mallinfo2 trimmed = mallinfo2();
  const std::size_t cold = residentBytes();
  warmSmallBlockHeap(std::size_t(8) << 20);
  const struct mallinfo2 warmed = mallinfo2();
  EXPECT_GE(residentBytes(), cold + (std::size_t(6) << 20)) << "the reserve's pages stayed out";
  EXPECT_EQ(warmed.arena, trimmed.arena) << "warmed at the heap's top, not in the reserve";
  // Within a slot: the test's own small blocks come and go meanwhile.
  EXPECT_LE(trimmed.fordblks - std::min(trimmed.fordblks, warmed.fordblks), std::size_t(64) << 10)
      << "the reserve was not all given back";
#endif
}
