/*
 * Tests the Linear model, an FIR filter with optional bias that runs either directly or as a
 * partitioned FFT convolution. linear_config writes only the keys that differ from their defaults,
 * load wraps model_stream::load, and naive_fir gives the reference output in double. The tests
 * cover how a configuration picks the engine and partition layout, and the refusal of bad
 * configurations and weight counts. They also check agreement with the naive filter over irregular
 * blocks, impulses across partition edges, channel handling, what Reset keeps, and that process
 * allocates nothing after Reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_stream.h"
#include "nam/linear.h"
#include "support/alloc_counter.h"
#include "support/failure_of.h"

namespace
{
using nam::linear::LinearImplementation;
using nlohmann::json;
using model_stream::Signal;

json linear_config(int receptive_field, bool bias, std::optional<std::string> implementation = std::nullopt,
                   int in_channels = 1, int out_channels = 1)
{
  // in_channels, out_channels and implementation are written only when not the default, so most
  // configurations carry just receptive_field and bias.
  json config{{"receptive_field", receptive_field}, {"bias", bias}};
  if (in_channels != 1)
    config["in_channels"] = in_channels;
  if (out_channels != 1)
    config["out_channels"] = out_channels;
  if (implementation)
    config["implementation"] = *implementation;
  return config;
}

struct Loaded
{
  std::unique_ptr<nam::DSP> model;
  // dynamic_cast on a reference throws std::bad_cast if the loaded model is not a Linear.
  nam::Linear& linear() { return dynamic_cast<nam::Linear&>(*model); }
};

Loaded load(const json& config, const std::vector<float>& weights)
{
  return {model_stream::load("Linear", config, weights)};
}

// Taps of a scale that keeps the output near 1 for any length.
std::vector<float> taps_for(int receptive_field, unsigned seed)
{
  // The amplitude 1 / sqrt(receptive_field) keeps the summed output near 1, about 0.038 for 700
  // taps; taking the max with 1 avoids dividing by zero for an empty filter.
  return model_stream::random_weights(static_cast<std::size_t>(receptive_field), seed,
                                      1.0f / std::sqrt(static_cast<float>(std::max(receptive_field, 1))));
}

// y[t] = bias + sum over k of tap[k] * x[t - k], the input being zero before the stream.
std::vector<double> naive_fir(const std::vector<float>& taps, double bias, const std::vector<double>& x)
{
  // Every frame starts at the bias, and k ≤ t drops taps that would read before frame 0.
  std::vector<double> y(x.size(), bias);
  for (std::size_t t = 0; t < x.size(); ++t)
    for (std::size_t k = 0; k < taps.size() && k <= t; ++k)
      y[t] += static_cast<double>(taps[k]) * x[t - k];
  return y;
}

// Grows the model's input history to what the largest block needs (a growing history restarts from
// silence), so that the stream afterwards sees zeros as its past.
void prime(nam::DSP& model, int largest_block)
{
  model_stream::run(model, model_stream::silence(model._in_channels, largest_block), {largest_block});
}

void expect_near_stream(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
  ASSERT_EQ(actual.size(), expected.size());
  int failures = 0;
  // Reports at most five bad frames so that a broken stream does not flood the log; the negated
  // comparison also counts NaN as a failure.
  for (std::size_t t = 0; t < actual.size() && failures < 5; ++t)
    if (!(std::abs(actual[t] - expected[t]) <= tolerance))
    {
      ++failures;
      ADD_FAILURE() << "frame " << t << ": " << actual[t] << " vs " << expected[t];
    }
}

// Sizes from 1 to 1000, odd and even, so block edges fall inside partitions and across them.
const std::vector<int> kIrregularBlocks = {1, 7, 300, 64, 1000, 513, 256, 255};
} // namespace

TEST(LinearConfig, EngineAndPartitionsFollowTheTapCount)
{
  struct Case
  {
    int receptive_field;
    const char* implementation;
    LinearImplementation engine;
    int partition_size, direct_taps, partitions;
  };
  const auto fft = LinearImplementation::PartitionedFFT;
  const auto direct = LinearImplementation::Direct;
  // Auto applies up to 256 taps directly. Above that, the first partition_size taps go direct and
  // the rest go into partitions of partition_size. 2048 taps give (2048 − 256) / 256 = 7
  // partitions; 2049 taps switch to 512 and need ceil(1537 / 512) = 4; 8193 taps switch to 1024
  // and need ceil(7169 / 1024) = 8. Forcing fft on 100 taps makes them all direct, with no
  // partitions.
  const Case cases[] = {
    {256, "auto", direct, 0, 0, 0},   {257, "auto", fft, 256, 256, 1},  {2048, "auto", fft, 256, 256, 7},
    {2049, "auto", fft, 512, 512, 4}, {8192, "auto", fft, 512, 512, 15}, {8193, "auto", fft, 1024, 1024, 8},
    {100, "fft", fft, 256, 100, 0},   {256, "fft", fft, 256, 256, 0},   {0, "fft", fft, 256, 0, 0},
    {8193, "direct", direct, 0, 0, 0}, {1, "auto", direct, 0, 0, 0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.receptive_field) + " taps, " + c.implementation);
    auto loaded = load(linear_config(c.receptive_field, false, c.implementation),
                       std::vector<float>(static_cast<std::size_t>(c.receptive_field), 0.0f));
    auto& linear = loaded.linear();
    EXPECT_EQ(linear._engine, c.engine);
    if (c.engine == direct)
    {
      EXPECT_EQ(linear._fft_state, nullptr);
      continue;
    }
    ASSERT_NE(linear._fft_state, nullptr);
    const auto& state = *linear._fft_state;
    EXPECT_EQ(state.partition_size, c.partition_size);
    EXPECT_EQ(state.fft_size, 2 * c.partition_size);
    EXPECT_EQ(state.direct_taps, c.direct_taps);
    EXPECT_EQ(state.num_partitions, c.partitions);
    EXPECT_EQ(state.ring_size, 4 * c.partition_size);
    EXPECT_EQ(linear._fft_direct_weight.size(), c.direct_taps);
    // The taps the model holds cover the filter exactly: the last partition may be short, never missing.
    const long covered = linear._fft_direct_weight.size()
                         + static_cast<long>(state.filter_spectra.size()) * state.partition_size;
    // For 2049 taps, 512 + 4 × 512 = 2560 ≥ 2049 and 2560 − 512 = 2048 < 2049, so no whole
    // partition is spare.
    EXPECT_GE(covered, c.receptive_field);
    EXPECT_LT(covered - state.partition_size, std::max(c.receptive_field, 1));
  }
}

TEST(LinearConfig, ImplementationNamesIgnoreLetterCase)
{
  struct Case
  {
    std::optional<std::string> name;
    LinearImplementation implementation;
  };
  const Case cases[] = {
    {std::nullopt, LinearImplementation::Auto},
    {"auto", LinearImplementation::Auto},
    {"AUTO", LinearImplementation::Auto},
    {"direct", LinearImplementation::Direct},
    {"Legacy", LinearImplementation::Direct},
    {"OLD", LinearImplementation::Direct},
    {"fft", LinearImplementation::PartitionedFFT},
    {"FFT", LinearImplementation::PartitionedFFT},
    {"Partitioned-FFT", LinearImplementation::PartitionedFFT},
    {"partitioned_fft", LinearImplementation::PartitionedFFT},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name.value_or("(absent)"));
    // Names match regardless of letter case; Legacy and OLD select direct, and partitioned fft is
    // accepted with either a hyphen or an underscore.
    const auto config = nam::linear::create_config(linear_config(4, true, c.name), 48000.0);
    EXPECT_EQ(dynamic_cast<nam::linear::LinearConfig&>(*config).implementation, c.implementation);
  }

  // A space, an empty name, a non-ASCII letter or an unknown name is refused, and the message
  // quotes the name as given.
  for (const char* unknown : {"FFTW", "partitioned fft", "", "dïrect"})
    EXPECT_EQ(failure_of<std::runtime_error>([&] { nam::linear::create_config(linear_config(4, true, unknown), 0); }),
              std::string("Unsupported Linear implementation: ") + unknown);
}

TEST(LinearConfig, MalformedConfigurationsAreRefused)
{
  struct Case
  {
    const char* name;
    json config;
    const char* message_start;
  };
  const Case cases[] = {
    {"no receptive_field", {{"bias", true}}, "[json.exception.out_of_range.403] key 'receptive_field' not found"},
    {"no bias", {{"receptive_field", 4}}, "[json.exception.out_of_range.403] key 'bias' not found"},
    {"bias a number", {{"receptive_field", 4}, {"bias", 1}}, "[json.exception.type_error.302]"},
    {"receptive_field a boolean", {{"receptive_field", true}, {"bias", true}}, "[json.exception.type_error.302]"},
    {"in_channels a boolean", {{"receptive_field", 4}, {"bias", true}, {"in_channels", true}},
     "[json.exception.type_error.302]"},
    {"implementation a number", {{"receptive_field", 4}, {"bias", true}, {"implementation", 2}},
     "[json.exception.type_error.302]"},
    {"config an array", json::array({4, true}), "[json.exception.type_error.304]"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const auto error = failure_of<json::exception>([&] { nam::linear::create_config(c.config, 48000.0); });
    // rfind at position 0 can only match at the start, so this checks that the error begins with
    // message_start.
    EXPECT_EQ(error.rfind(c.message_start, 0), 0u) << error;
  }
}

TEST(Linear, WeightCountAndChannelCountsAreChecked)
{
  const std::string wrong_count = "Params vector does not match expected size based on architecture parameters";
  struct Case
  {
    json config;
    std::size_t weights;
    std::string message;
  };
  // 4 taps with bias need 5 weights, 4 taps without bias need 4, and 0 taps without bias need
  // none; each count listed is one off.
  const Case cases[] = {
    {linear_config(4, true), 4, wrong_count},
    {linear_config(4, true), 6, wrong_count},
    {linear_config(4, false), 5, wrong_count},
    {linear_config(0, false), 1, wrong_count},
    {linear_config(4, true, std::nullopt, 0, 1), 5, "Channel counts must be positive"},
    {linear_config(4, true, std::nullopt, 1, 0), 5, "Channel counts must be positive"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.config.dump());
    EXPECT_EQ(failure_of<std::runtime_error>([&] { load(c.config, std::vector<float>(c.weights, 0.5f)); }), c.message);
  }
  // A negative receptive field must throw, and any exception type is accepted.
  EXPECT_THROW(load(linear_config(-3, true), {0.5f}), std::exception);
}

TEST(Linear, BothEnginesMatchANaiveFir)
{
  struct Case
  {
    int receptive_field;
    const char* implementation;
    bool bias;
  };
  const Case cases[] = {{300, "direct", true}, {300, "fft", false}, {257, "auto", true},
                        {2049, "fft", true},   {8193, "auto", false}, {40, "fft", true}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.receptive_field) + " taps, " + c.implementation);
    auto taps = taps_for(c.receptive_field, 3u + static_cast<unsigned>(c.receptive_field));
    auto weights = taps;
    if (c.bias)
      weights.push_back(0.125f);
    auto loaded = load(linear_config(c.receptive_field, c.bias, c.implementation), weights);
    // 1000 is the largest of kIrregularBlocks.
    prime(*loaded.model, 1000);

    // 3000 frames beyond the receptive field, so the filter runs long with its full history.
    const Signal x = model_stream::random_signal(1, c.receptive_field + 3000, 5);
    const Signal y = model_stream::run(*loaded.model, x, kIrregularBlocks);
    expect_near_stream(y[0], naive_fir(taps, c.bias ? 0.125 : 0.0, x[0]), 2e-5);
  }
}

TEST(Linear, AnImpulseReproducesTheTapsAcrossBlockAndPartitionBoundaries)
{
  // 700 taps: 256 applied directly, then partitions of 256 and 188 taps.
  const auto taps = taps_for(700, 11);
  // Impulses at 255, 256 and 511 sit on the edges of the direct part and the first partition.
  for (const char* implementation : {"direct", "fft"})
    for (const int impulse_at : {0, 1, 255, 256, 300, 511})
      for (const int block : {1, 100, 256, 1000})
      {
        SCOPED_TRACE(std::string(implementation) + ", impulse at " + std::to_string(impulse_at) + ", blocks of "
                     + std::to_string(block));
        // A fresh model for each case, so no earlier impulse remains.
        auto loaded = load(linear_config(700, false, implementation), taps);
        Signal x = model_stream::silence(1, 1600);
        x[0][static_cast<std::size_t>(impulse_at)] = 1.0;
        const Signal y = model_stream::run(*loaded.model, x, {block});
        std::vector<double> expected(1600, 0.0);
        // An impulse at frame i should put tap k at frame i + k; the latest, 511 + 699 = 1210,
        // fits in 1600 frames.
        for (std::size_t k = 0; k < taps.size(); ++k)
          expected[static_cast<std::size_t>(impulse_at) + k] = taps[k];
        expect_near_stream(y[0], expected, 1e-6);
      }
}

TEST(Linear, AllTapsAppliedDirectlyEqualTheDirectEngine)
{
  // 101 weights: 100 taps plus the bias.
  const auto weights = model_stream::random_weights(101, 17);
  auto fft = load(linear_config(100, true, "fft"), weights);
  auto direct = load(linear_config(100, true, "direct"), weights);
  // With 100 taps and a 256-tap partition size, the FFT engine applies every tap directly.
  ASSERT_EQ(fft.linear()._fft_state->num_partitions, 0);
  const Signal x = model_stream::random_signal(1, 2000, 19);
  // The FFT engine with no partitions must match the direct engine bit for bit.
  EXPECT_EQ(model_stream::run(*fft.model, x, {64, 3}), model_stream::run(*direct.model, x, {64, 3}));
}

TEST(Linear, BiasOnlyFilterOutputsTheBias)
{
  for (const char* implementation : {"direct", "fft"})
  {
    SCOPED_TRACE(implementation);
    // Zero taps, so the only weight is the bias, 0.375, which every output frame must equal
    // exactly.
    auto loaded = load(linear_config(0, true, implementation), {0.375f});
    const Signal y = model_stream::run(*loaded.model, model_stream::random_signal(1, 700, 23), {1, 300});
    EXPECT_EQ(y[0], std::vector<double>(700, 0.375));
  }
}

TEST(Linear, OnlySharedChannelsAreFilteredAndExtraOutputsAreZero)
{
  const auto taps = taps_for(400, 29);
  for (const char* implementation : {"direct", "fft"})
  {
    SCOPED_TRACE(implementation);
    // Two inputs, one output: the second input is buffered but never read.
    auto two_in = load(linear_config(400, false, implementation, 2, 1), taps);
    Signal x = model_stream::random_signal(2, 1500, 31);
    const Signal y = model_stream::run(*two_in.model, x, {128});
    ASSERT_EQ(y.size(), 1u);
    expect_near_stream(y[0], naive_fir(taps, 0.0, x[0]), 2e-5);

    // One input, two outputs: the second output is silent.
    auto two_out = load(linear_config(400, false, implementation, 1, 2), taps);
    const Signal y2 = model_stream::run(*two_out.model, model_stream::random_signal(1, 1500, 31), {128});
    ASSERT_EQ(y2.size(), 2u);
    // This relies on random_signal giving channel 0 the same values for seed 31 whatever the
    // channel count.
    expect_near_stream(y2[0], y[0], 1e-6);
    EXPECT_EQ(y2[1], std::vector<double>(1500, 0.0));
    if (two_out.linear()._fft_state)
    {
      // Only the one shared channel gets FFT state.
      EXPECT_EQ(two_out.linear()._fft_state->channel_states.size(), 1u);
    }
  }
}

TEST(Linear, ResetKeepsTheDirectTapsHistoryAndDropsTheFftTail)
{
  const auto taps = taps_for(700, 37);
  for (const char* implementation : {"direct", "fft"})
  {
    SCOPED_TRACE(implementation);
    auto loaded = load(linear_config(700, false, implementation), taps);
    loaded.model->Reset(48000.0, 512);
    // An impulse at frame 100, then a reset 50 frames later.
    Signal first = model_stream::silence(1, 150);
    first[0][100] = 1.0;
    model_stream::run(*loaded.model, first, {150});
    loaded.model->Reset(48000.0, 512);
    const Signal y = model_stream::run(*loaded.model, model_stream::silence(1, 800), {512});

    const bool fft = std::string(implementation) == "fft";
    // The impulse sits 50 frames before the reset, so output frame k − 50 should hold tap k. The
    // direct engine carries all 700 taps over the reset; the FFT engine keeps only its first 256
    // directly applied taps, and its partitions restart from silence.
    std::vector<double> expected(800, 0.0);
    for (int k = 50; k < 700; ++k)
      if (!fft || k < 256)
        expected[static_cast<std::size_t>(k - 50)] = taps[static_cast<std::size_t>(k)];
    expect_near_stream(y[0], expected, 1e-6);
  }
}

TEST(Linear, ProcessAllocatesNothingFromTheFirstBlockAfterReset)
{
  struct Case
  {
    int receptive_field;
    const char* implementation;
  };
  // Both engines; the FFT one with partitions of 256, 512 and 1024.
  const Case cases[] = {{300, "direct"}, {300, "fft"},   {3000, "direct"},
                        {3000, "fft"},   {30000, "direct"}, {30000, "fft"}};
  constexpr int kMaxBlock = 768;
  // Blocks that end inside, at and across the FFT's partitions.
  const int blocks[] = {kMaxBlock, 1, 511, 513, 64, 767};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.receptive_field) + " taps, " + c.implementation);
    // taps_for(receptive_field + 1) supplies the taps plus one bias weight.
    auto loaded = load(linear_config(c.receptive_field, true, c.implementation), taps_for(c.receptive_field + 1, 41));
    loaded.model->Reset(48000.0, kMaxBlock);
    // The 300-tap history grows at Reset and rewinds within the run; the longer ones start with
    // room for far more than a run, so a few rounds of the block sizes show all they do.
    const int frames = c.receptive_field <= 300 ? 2 * (32 * kMaxBlock + c.receptive_field) : 8 * kMaxBlock + 1;
    Signal x = model_stream::random_signal(1, frames, 43);
    Signal y = model_stream::silence(1, frames);
    double* in[] = {x[0].data()};
    double* out[] = {y[0].data()};
    AllocationCounter counter;
    // The loop runs only while a full 768-frame block still fits, so no block reads past frames;
    // the six sizes add up to 2624 frames per round.
    for (int pos = 0, b = 0; pos + kMaxBlock <= frames; ++b)
    {
      const int n = blocks[b % 6];
      in[0] = x[0].data() + pos;
      out[0] = y[0].data() + pos;
      loaded.model->process(in, out, n);
      pos += n;
    }
    EXPECT_EQ(counter.count(), 0u);
  }
}

TEST(Linear, ABlockLongerThanTheResetSizeIsStillFiltered)
{
  const auto taps = taps_for(700, 47);
  for (const char* implementation : {"direct", "fft"})
  {
    SCOPED_TRACE(implementation);
    auto loaded = load(linear_config(700, false, implementation), taps);
    // The model is prepared for 64 frames, but the first block is 3000.
    loaded.model->Reset(48000.0, 64);
    const Signal x = model_stream::random_signal(1, 5000, 53);
    const Signal y = model_stream::run(*loaded.model, x, {3000, 64, 7});
    expect_near_stream(y[0], naive_fir(taps, 0.0, x[0]), 2e-5);
  }
}
