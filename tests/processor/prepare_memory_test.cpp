#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>

#include <malloc.h>

#include "processor/PluginProcessor.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts the heap; GCC ships no header that declares its statistics.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
// Bytes the heap holds for the program right now (not the process's pages, which the allocator
// may keep after a free).
double heapMegabytes()
{
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#endif
}
} // namespace

TEST(PrepareMemory, BoundedWhateverTheRateAndBlock)
{
  // The models would grow with the frames of a host block at the model rate: 8192 samples at 8 kHz
  // are 49152 model frames. One instance, prepared again and again, must stay within a fixed bound.
  constexpr double limitMegabytes = 64.0;
  EqAudioProcessor p;
  const double before = heapMegabytes();
  for (double rate : {48000.0, 8000.0, 44100.0, 96000.0, 192000.0, 22050.0, 1234.5678})
    for (int block : {64, 512, 8192})
    {
      const auto start = std::chrono::steady_clock::now();
      p.prepareToPlay(rate, block);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double added = heapMegabytes() - before;
      std::printf("  prepare %6.0f Hz / %4d: %5.1f MB more than before, %4.0f ms\n", rate, block, added,
                  seconds * 1000.0);
      EXPECT_LE(added, limitMegabytes) << rate << " Hz, block " << block;
    }
}
