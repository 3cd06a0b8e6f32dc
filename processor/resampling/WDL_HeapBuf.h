#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// A growable heap block that over-allocates so repeated growth rarely reallocates. With a
// granularity of 4096 or more the allocation plus 96 bytes of allocator overhead fills whole 4 KiB
// pages.
class WDL_HeapBuf
{
public:
  explicit WDL_HeapBuf(int granularity = 4096) : granularity(granularity) {}
  ~WDL_HeapBuf() { std::free(buffer); }
  WDL_HeapBuf(const WDL_HeapBuf&) = delete;
  WDL_HeapBuf& operator=(const WDL_HeapBuf&) = delete;

  void* Get() const { return size > 0 ? buffer : nullptr; }
  int GetSize() const { return size; }
  int GetAllocatedSize() const { return allocated; }

  // On allocation failure (or a size the allocation arithmetic cannot hold) the old block and size
  // stay, so callers compare GetSize() with what they asked for.
  void* Resize(int newSize, bool resizeDown = true)
  {
    newSize = std::max(newSize, 0);
    if (newSize == size)
      return Get();

    int shrinkThreshold = 0;
    if (resizeDown && newSize < size)
      shrinkThreshold = std::max(std::min(allocated - 4 * granularity, allocated / 2), 1);

    if (newSize > allocated || newSize < shrinkThreshold)
    {
      if (newSize == 0)
      {
        std::free(buffer);
        buffer = nullptr;
        allocated = 0;
      }
      else
      {
        const std::int64_t wanted = AllocationFor(newSize);
        if (wanted > INT_MAX || !Reallocate(static_cast<int>(wanted)))
          return Get();
      }
    }
    size = newSize;
    return Get();
  }

private:
  std::int64_t AllocationFor(int newSize) const
  {
    const std::int64_t extra = std::max<std::int64_t>(granularity, newSize / 2);
    if (granularity < 4096)
      return newSize + extra;
    constexpr std::int64_t pageMask = ~std::int64_t{4095};
    constexpr std::int64_t maxExtra = 4 * 1024 * 1024;
    return ((newSize + std::min(extra & pageMask, maxExtra) + 96) & pageMask) - 96;
  }

  bool Reallocate(int newAllocation)
  {
    if (newAllocation == allocated)
      return true;
    void* block = std::realloc(buffer, static_cast<std::size_t>(newAllocation));
    if (block == nullptr)
    {
      block = std::malloc(static_cast<std::size_t>(newAllocation));
      if (block == nullptr)
        return false;
      if (buffer != nullptr)
        std::memcpy(block, buffer, static_cast<std::size_t>(std::min(newAllocation, allocated)));
      std::free(buffer);
    }
    buffer = block;
    allocated = newAllocation;
    return true;
  }

  void* buffer = nullptr;
  int allocated = 0;
  int size = 0;
  int granularity;
};
