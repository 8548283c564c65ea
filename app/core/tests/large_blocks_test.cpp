// The small-block reserve: touched heap pages that small blocks use and images do not take.

#include "core/utils/large_blocks.h"

#include <gtest/gtest.h>

#include <malloc.h>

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
