#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "dsp/resampling_test_support.h"

using namespace resampling_test;

namespace
{
constexpr int kThreads = 6;

// A bare resampler reads straight after construction, while a slower first constructor may still
// be building the tables; a container reads only after sizing and clearing its buffers.
std::vector<double> resampleAtOnce(const std::vector<double>& input)
{
  Resampler r(44100.0f, 48000.0f);
  const double* in[1] = {input.data()};
  r.PushSamples(in, static_cast<int>(input.size()));
  std::vector<double> out(input.size() * 2);
  double* outs[1] = {out.data()};
  out.resize(static_cast<std::size_t>(r.PopSamples(outs, static_cast<int>(out.size()))));
  return out;
}

std::vector<double> runUse(int use, const std::vector<double>& input)
{
  return use % 2 == 0 ? runFresh(44100.0, input, {512}) : resampleAtOnce(input);
}

// Runs in a freshly started copy of the test binary, so the objects built here are the process's
// first resamplers. Exits 0 when every thread got the same output as the same work done after the
// tables were in place.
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
          outputs[static_cast<std::size_t>(t)] = runUse(t, input);
        });
  for (auto& thread : threads)
    thread.join();

  for (int t = 0; t < kThreads; ++t)
    if (outputs[static_cast<std::size_t>(t)] != runUse(t, input))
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
