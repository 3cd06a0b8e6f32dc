#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "nam/registry.h"
#include "nam/wavenet/slimmable_wavenet.h"
#include "support/alloc_counter.h"
#include "tests/nam/slim_fixture.h"

// A control thread narrows and widens the model while the audio thread processes: the audio
// thread picks up each new width at its next block, never waits for a build, and never allocates
// or frees. Run under ThreadSanitizer as well.
namespace
{
using nam::slimmable_wavenet::SlimmableWavenet;
using nam::slimmable_wavenet::SlimmableWavenetConfig;
using slim_test::Array;

// A pass-through condition model whose creation runs `on_create`, so a test can hold a build.
std::function<void()> on_create;

class HeldConditionConfig : public nam::ModelConfig
{
public:
  std::unique_ptr<nam::DSP> create(std::vector<float>, double expected_sample_rate) override
  {
    if (on_create)
      on_create();
    return std::make_unique<nam::DSP>(1, 1, expected_sample_rate);
  }
};

const nam::ConfigParserHelper registration("TestHeldCondition", [](const nlohmann::json&, double) {
  return std::make_unique<HeldConditionConfig>();
});

const nlohmann::json kHeldCondition = {
  {"version", "0.7.0"}, {"architecture", "TestHeldCondition"}, {"config", nlohmann::json::object()},
  {"weights", nlohmann::json::array()}, {"sample_rate", 48000.0}};

// Two arrays, 8 channels into 4, both narrowable.
std::vector<Array> arrays()
{
  Array first;
  first.channels = 8;
  first.bottleneck = 8;
  first.head_size = 4;
  first.gating = "gated";
  first.slimmable = slim_test::uniform({2, 4, 6, 8});
  Array second;
  second.input_size = 8;
  second.channels = 4;
  second.bottleneck = 4;
  second.slimmable = slim_test::uniform({2, 4});
  return {first, second};
}

std::unique_ptr<nam::DSP> create(const nlohmann::json& config)
{
  return SlimmableWavenetConfig(config, 48000.0).create(slim_test::full_weights(arrays(), 5), 48000.0);
}

// Runs process in a loop on its own thread, counting blocks and recording the first array's width.
class AudioThread
{
public:
  explicit AudioThread(nam::DSP& model)
  : _model(model)
  , _slim(dynamic_cast<SlimmableWavenet&>(model))
  , _thread([this] { run(); })
  {
  }
  ~AudioThread() { stop(); }

  void stop()
  {
    _stop = true;
    if (_thread.joinable())
      _thread.join();
  }

  // Waits until the audio thread has finished `count` more blocks; false after ten seconds.
  bool wait_blocks(long count) const
  {
    const long target = blocks.load() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (blocks.load() < target)
    {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::yield();
    }
    return true;
  }

  std::atomic<long> blocks{0};
  std::atomic<int> width{0};
  std::atomic<bool> finite{true};
  std::atomic<std::size_t> allocations{0}, frees{0};

private:
  void run()
  {
    std::vector<double> in(32), out(32);
    double* i = in.data();
    double* o = out.data();
    AllocationCounter counter;
    for (long n = 0; !_stop; ++n)
    {
      for (std::size_t t = 0; t < in.size(); ++t)
        in[t] = std::sin(0.05 * static_cast<double>(n * 32 + static_cast<long>(t)));
      _model.process(&i, &o, 32);
      for (double y : out)
        if (!std::isfinite(y))
          finite = false;
      width = _slim._active_channels[0];
      blocks++;
    }
    allocations = counter.count();
    frees = counter.frees();
  }

  nam::DSP& _model;
  SlimmableWavenet& _slim;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

TEST(SlimmableWavenetThreads, EachNewWidthIsAdoptedAtTheNextBlock)
{
  auto model = create(slim_test::config(arrays()));
  auto& slim = dynamic_cast<SlimmableWavenet&>(*model);
  model->Reset(48000.0, 32);
  const struct
  {
    double size;
    int width;
  } requests[] = {{0.0, 2}, {0.3, 4}, {0.9, 8}, {0.6, 6}, {0.2, 2}, {1.0, 8}, {0.5, 6}};
  {
    AudioThread audio(*model);
    for (int round = 0; round < 6; ++round)
      for (const auto& r : requests)
      {
        slim.SetSlimmableSize(r.size);
        // A block that starts after the request was published runs the new width.
        ASSERT_TRUE(audio.wait_blocks(2));
        ASSERT_EQ(audio.width.load(), r.width) << "size " << r.size;
        // Requests that come faster than blocks: only the last one counts.
        slim.SetSlimmableSize(0.0);
        slim.SetSlimmableSize(r.size);
      }
    audio.stop();
    EXPECT_TRUE(audio.finite.load());
    EXPECT_EQ(audio.allocations.load(), 0u);
    EXPECT_EQ(audio.frees.load(), 0u);
  }
}

TEST(SlimmableWavenetThreads, TheAudioThreadKeepsRunningWhileAWidthIsBuilt)
{
  auto config = slim_test::config(arrays());
  config["condition_dsp"] = kHeldCondition;
  auto model = create(config);
  auto& slim = dynamic_cast<SlimmableWavenet&>(*model);
  model->Reset(48000.0, 32);

  AudioThread audio(*model);
  std::atomic<bool> processed_during_build{false};
  // The build cannot finish until the audio thread has finished ten blocks inside it.
  on_create = [&] { processed_during_build = audio.wait_blocks(10); };
  slim.SetSlimmableSize(0.0);
  on_create = nullptr;
  EXPECT_TRUE(processed_during_build.load());
  ASSERT_TRUE(audio.wait_blocks(2));
  EXPECT_EQ(audio.width.load(), 2);
  audio.stop();
  EXPECT_TRUE(audio.finite.load());
}
} // namespace
