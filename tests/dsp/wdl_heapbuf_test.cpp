/*
 * Pins WDL_HeapBuf's allocation behaviour: the exact allocated sizes after growth and shrink, and
 * whether Resize hands back the same block. It also checks that contents survive a reallocation. A
 * size the allocation arithmetic cannot handle must leave the old block, size and bytes as they
 * were.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "processor/resampling/WDL_HeapBuf.h"

TEST(WDLHeapBuf, FirstGrowthRoundsToPagesLessAllocatorOverhead)
{
  WDL_HeapBuf buf(4096);
  void* block = buf.Resize(65536);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(buf.GetSize(), 65536);
  EXPECT_EQ(buf.GetAllocatedSize(), 98208);

  // Resizing to the current size returns the same pointer and leaves the allocation where it was.
  EXPECT_EQ(buf.Resize(65536), block);
  EXPECT_EQ(buf.GetAllocatedSize(), 98208);
}

TEST(WDLHeapBuf, AllocationFollowsGrowthAndShrinkRules)
{
  struct Case
  {
    const char* what;
    int granularity;
    std::vector<int> sizes; // resized in turn, with resizeDown
    bool resizeDown;
    int finalAllocation;
  };
  const Case cases[] = {
      {"growth inside the allocation keeps it", 4096, {65536, 90000}, true, 98208},
      {"growth past it reallocates", 4096, {65536, 100000}, true, 147360},
      {"extra is capped at 4 MiB", 4096, {20000000}, true, 24190880},
      {"shrink above the threshold keeps it", 4096, {65536, 60000}, true, 98208},
      {"shrink below half reallocates", 4096, {65536, 40000}, true, 53152},
      {"shrink without resizeDown keeps it", 4096, {65536, 10}, false, 98208},
      {"size 0 with resizeDown frees", 4096, {65536, 0}, true, 0},
      {"size 0 without resizeDown keeps it", 4096, {65536, 0}, false, 98208},
      {"negative counts as 0", 4096, {65536, -5}, true, 0},
      {"small granularity adds half", 16, {100}, true, 150},
      {"small granularity has a floor", 16, {20}, true, 36},
  };
  for (const auto& c : cases)
  {
    WDL_HeapBuf buf(c.granularity);
    // Only the sizes after the first pass resizeDown; the first one goes through Resize's default,
    // so a one-size case never exercises shrinking.
    buf.Resize(c.sizes.front());
    for (std::size_t i = 1; i < c.sizes.size(); ++i)
      buf.Resize(c.sizes[i], c.resizeDown);
    EXPECT_EQ(buf.GetAllocatedSize(), c.finalAllocation) << c.what;
    // Negative sizes read back as 0, so -5 gives GetSize 0. Any final size of 0 or less leaves Get
    // null, even where resizeDown is false and the allocation is kept.
    EXPECT_EQ(buf.GetSize(), std::max(c.sizes.back(), 0)) << c.what;
    EXPECT_EQ(buf.Get() == nullptr, c.sizes.back() <= 0) << c.what;
  }
}

TEST(WDLHeapBuf, ReallocationKeepsContents)
{
  WDL_HeapBuf buf(4096);
  auto* bytes = static_cast<unsigned char*>(buf.Resize(5000));
  // The pattern i * 7 wraps modulo 256, so neighbouring bytes differ and a shifted copy would show
  // up.
  for (int i = 0; i < 5000; ++i)
    bytes[i] = static_cast<unsigned char>(i * 7);
  bytes = static_cast<unsigned char*>(buf.Resize(300000));
  for (int i = 0; i < 5000; ++i)
    ASSERT_EQ(bytes[i], static_cast<unsigned char>(i * 7)) << i;
}

TEST(WDLHeapBuf, SizeBeyondTheAllocationArithmeticKeepsTheOldBlock)
{
  WDL_HeapBuf buf(4096);
  auto* block = static_cast<char*>(buf.Resize(1000));
  std::memset(block, 'x', 1000);
  // After INT_MAX the block, the size of 1000 and the allocation left by the first Resize all
  // stay, and the bytes written earlier are untouched.
  EXPECT_EQ(buf.Resize(INT_MAX), block);
  EXPECT_EQ(buf.GetSize(), 1000);
  EXPECT_EQ(buf.GetAllocatedSize(), 4000);
  EXPECT_EQ(block[999], 'x');
}
