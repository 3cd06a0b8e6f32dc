#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dsp/resampling_test_support.h"

using namespace resampling_test;

namespace
{
constexpr int kThreads = 6;

// Runs in a freshly started copy of the test binary, so the containers built here are the
// process's first resamplers. Exits 0 when every thread got the same output as a container built
// after the tables were in place.
[[noreturn]] void constructConcurrentlyAndExit()
{
  if (Resampler::TablesInitialized())
  {
    std::fprintf(stderr, "tables were built before the test\n");
    std::exit(2);
  }
  const auto input = noise(20000, 21);
  std::vector<std::vector<double>> outputs(kThreads);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&, t]
        {
          waiting.fetch_sub(1);
          while (waiting.load() > 0)
            std::this_thread::yield();
          outputs[static_cast<std::size_t>(t)] = runFresh(44100.0, input, {512});
        });
  for (auto& thread : threads)
    thread.join();

  const auto reference = runFresh(44100.0, input, {512});
  for (int t = 0; t < kThreads; ++t)
    if (outputs[static_cast<std::size_t>(t)] != reference)
    {
      std::fprintf(stderr, "thread %d differs from the reference\n", t);
      std::exit(3);
    }
  std::exit(Resampler::TablesInitialized() ? 0 : 4);
}
} // namespace

TEST(ResamplingTables, BuiltOnceUnderConcurrentFirstUse)
{
  // The threadsafe style re-executes the binary for this test alone, so the tables start unbuilt
  // even when other tests in this process already built them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(constructConcurrentlyAndExit(), testing::ExitedWithCode(0), "");
}
