/*
 * Checks the ConvNet model against a plain double-precision reimplementation and against its own
 * stream rules. Shape describes one configuration, and convnet_config turns it into the JSON the
 * loader reads. random_params draws weights in the order the model consumes them. It keeps the
 * float list handed to the loader and the same values as doubles for reference(). The tests load
 * models through model_stream and compare their output with the reference, with other runs of the
 * same model across block splits and resets, or with the messages for refused configurations and
 * weight lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_stream.h"
#include "nam/convnet.h"
#include "support/alloc_counter.h"
#include "support/failure_of.h"

namespace
{
using model_stream::Signal;
using nlohmann::json;

struct Shape
{
  // Input channels, channels of every convolution block, and head outputs; random_params makes
  // every block after the first read channels inputs.
  int in_channels, channels, out_channels;
  // One kernel-2 convolution block per entry; the tests expect a receptive field of 1 plus their
  // sum, 8 for kSmall's 1, 2, 4.
  std::vector<int> dilations;
  bool batchnorm;
  std::string activation;
  // reference() assumes both the block input count and channels divide evenly by this number of
  // groups.
  int groups;
};

json convnet_config(const Shape& s)
{
  return {{"channels", s.channels},         {"dilations", s.dilations},       {"batchnorm", s.batchnorm},
          {"activation", s.activation},     {"groups", s.groups},             {"in_channels", s.in_channels},
          {"out_channels", s.out_channels}};
}

// The model's parameters in double, with the flat list they are written as.
struct Params
{
  // Parameters of one block: bias is filled only without batch norm, mean through epsilon only
  // with it, and reference() tells the two apart by bias.empty().
  struct Block
  {
    // in is in_channels for block 0 and channels for every later block.
    int in, dilation;
    std::vector<double> conv; // [group][out][in][tap], as in the stream
    std::vector<double> bias, mean, variance, weight, shift;
    double epsilon = 0.0;
  };
  std::vector<Block> blocks;
  std::vector<double> head, head_bias;
  // Every drawn value as float in draw order, which is the list the loader consumes; the double
  // copies above hold exactly these float values.
  std::vector<float> flat;
};

Params random_params(const Shape& s, unsigned seed)
{
  // A fixed seed makes every run draw the same weights, so a failure repeats.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.6f, 0.6f);
  Params p;
  // take draws count values, appends each to flat and returns them as doubles. With a range, (d +
  // 0.6) / 1.2 maps the draw from [-0.6, 0.6) onto [0, 1) and then onto [low, high); without one,
  // the raw draw is used. Storing the same float v in both lists gives the reference and the model
  // identical weights.
  const auto take = [&](std::size_t count, float low = 0.0f, float high = 0.0f) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
    {
      const float v = high > low ? low + (high - low) * (d(rng) + 0.6f) / 1.2f : d(rng);
      p.flat.push_back(v);
      values.push_back(v);
    }
    return values;
  };
  for (std::size_t b = 0; b < s.dilations.size(); ++b)
  {
    Params::Block block;
    block.in = b == 0 ? s.in_channels : s.channels;
    block.dilation = s.dilations[b];
    // A grouped kernel-2 convolution holds channels × (in / groups) × 2 taps; for {2, 4, 2, {1, 3,
    // 9}, true, ReLU, 2}, block 0 takes 4 × 1 × 2 = 8.
    block.conv = take(static_cast<std::size_t>(s.channels * (block.in / s.groups) * 2));
    if (s.batchnorm)
    {
      // The stream order is mean, variance, weight, shift, then one epsilon; a variance in [0.5,
      // 1.5) keeps the square root in reference() away from zero.
      block.mean = take(s.channels);
      block.variance = take(s.channels, 0.5f, 1.5f);
      block.weight = take(s.channels);
      block.shift = take(s.channels);
      block.epsilon = take(1, 0.001f, 0.01f)[0];
    }
    else
      block.bias = take(s.channels);
    p.blocks.push_back(block);
  }
  // The head is drawn row by row, out_channels rows of channels values, followed by one bias per
  // output.
  p.head = take(static_cast<std::size_t>(s.out_channels * s.channels));
  p.head_bias = take(s.out_channels);
  return p;
}

// Any name other than Tanh and ReLU takes the leaky branch with slope 0.01.
double activate(const std::string& name, double x)
{
  if (name == "Tanh")
    return std::tanh(x);
  if (name == "ReLU")
    return x > 0 ? x : 0.0;
  return x > 0 ? x : 0.01 * x; // LeakyReLU
}

// The chain written out plainly: kernel-2 grouped convolutions, batch norm, activation, head.
Signal reference(const Shape& s, const Params& p, const Signal& x)
{
  // values holds the current block's input and is replaced by each block's output in turn.
  Signal values = x;
  const long frames = static_cast<long>(x[0].size());
  for (const auto& block : p.blocks)
  {
    // Output channel o of group g reads only input channels g × group_in up to g × group_in +
    // group_in − 1.
    const int group_in = block.in / s.groups, group_out = s.channels / s.groups;
    Signal out(static_cast<std::size_t>(s.channels), std::vector<double>(x[0].size(), 0.0));
    for (int o = 0; o < s.channels; ++o)
    {
      // With 4 channels in 2 groups, group_out is 2, so o = 3 gives g = 1 and j = 1; with one
      // input per group it reads input channel 1.
      const int g = o / group_out, j = o % group_out;
      for (long t = 0; t < frames; ++t)
      {
        double sum = block.bias.empty() ? 0.0 : block.bias[o];
        for (int m = 0; m < group_in; ++m)
          for (int k = 0; k < 2; ++k)
          {
            // Tap k = 1 reads frame t and tap k = 0 reads frame t − dilation; negative frames are
            // the silence before the stream and add nothing.
            const long source = t - block.dilation * (1 - k);
            if (source >= 0)
              sum += block.conv[((g * group_out + j) * group_in + m) * 2 + k] * values[g * group_in + m][source];
          }
        // Batch norm takes the place of the bias, so sum enters it without one: (sum − mean) /
        // sqrt(variance + epsilon) × weight + shift.
        if (s.batchnorm)
          sum = (sum - block.mean[o]) / std::sqrt(block.variance[o] + block.epsilon) * block.weight[o] + block.shift[o];
        out[o][t] = activate(s.activation, sum);
      }
    }
    values = out;
  }
  Signal y(static_cast<std::size_t>(s.out_channels), std::vector<double>(x[0].size()));
  for (int o = 0; o < s.out_channels; ++o)
    for (long t = 0; t < frames; ++t)
    {
      // Each output starts from its head bias and adds row o of the head, laid out [out][channel],
      // against the last block's values.
      y[o][t] = p.head_bias[o];
      for (int c = 0; c < s.channels; ++c)
        y[o][t] += p.head[o * s.channels + c] * values[c][t];
    }
  return y;
}

// Prepares the model with Reset at 48 kHz and max_block frames before it is used.
std::unique_ptr<nam::DSP> load(const Shape& s, const std::vector<float>& weights, int max_block = 64)
{
  auto model = model_stream::load("ConvNet", convnet_config(s), weights);
  model->Reset(48000.0, max_block);
  return model;
}

// The shape most tests use: one input, four channels, one output, dilations 1, 2, 4, no batch
// norm, Tanh, one group.
const Shape kSmall{1, 4, 1, {1, 2, 4}, false, "Tanh", 1};
} // namespace

TEST(ConvNet, MatchesAPlainReference)
{
  const Shape shapes[] = {
    {1, 4, 1, {1, 2, 4, 8}, false, "Tanh", 1},
    {2, 4, 2, {1, 3, 9}, true, "ReLU", 2},
    {1, 3, 2, {2, 1}, true, "LeakyReLU", 1},
    // The head reads 2 rows of 4 values and 2 biases; output channel 1 is the second row.
    {1, 4, 2, {1, 2}, false, "ReLU", 1},
    {2, 2, 1, {5}, false, "Tanh", 2},
  };
  for (const auto& s : shapes)
  {
    SCOPED_TRACE(convnet_config(s).dump());
    // The seed depends on the number of dilations, so shapes with different block counts draw
    // different weights.
    const Params p = random_params(s, 7u + static_cast<unsigned>(s.dilations.size()));
    auto model = model_stream::load("ConvNet", convnet_config(s), p.flat);
    // Buffers are sized here with SetMaxBufferSize instead of through load()'s Reset.
    model->SetMaxBufferSize(64);
    const Signal x = model_stream::random_signal(s.in_channels, 400, 11);
    // The reference gets the input rounded to float, the precision the weights are given in, while
    // the model receives the doubles.
    Signal x_float = x;
    for (auto& channel : x_float)
      for (double& v : channel)
        v = static_cast<float>(v);
    // Blocks of 64, 17 and 1 frames place block boundaries at many frame positions.
    const Signal y = model_stream::run(*model, x, {64, 17, 1});
    const Signal expected = reference(s, p, x_float);
    for (int o = 0; o < s.out_channels; ++o)
      for (std::size_t t = 0; t < 400; ++t)
        ASSERT_NEAR(y[o][t], expected[o][t], 1e-5) << "output " << o << ", frame " << t;
  }
}

TEST(ConvNet, IdentityBatchNormLeavesTheConvolutionOutputUnchanged)
{
  Shape with_bn = kSmall;
  with_bn.batchnorm = true;
  const Params plain = random_params(kSmall, 13);
  // The same convolution taps; a zero conv bias against mean 0, variance 1, weight 1, shift 0, epsilon 0.
  std::vector<float> plain_flat, bn_flat;
  for (const auto& block : plain.blocks)
  {
    for (const double w : block.conv)
    {
      plain_flat.push_back(static_cast<float>(w));
      bn_flat.push_back(static_cast<float>(w));
    }
    // Four zero conv biases, one per channel of kSmall, for the plain model.
    plain_flat.insert(plain_flat.end(), 4, 0.0f);
    // Four means of 0, four variances of 1, four weights of 1 and four shifts of 0, then an
    // epsilon of 0, in the order random_params draws them.
    for (const float v : {0.0f, 1.0f, 1.0f, 0.0f})
      bn_flat.insert(bn_flat.end(), 4, v);
    bn_flat.push_back(0.0f);
  }
  for (const double w : plain.head)
    plain_flat.push_back(static_cast<float>(w)), bn_flat.push_back(static_cast<float>(w));
  // Both models get the same head bias of 0.5 in place of a random one.
  plain_flat.push_back(0.5f);
  bn_flat.push_back(0.5f);

  const Signal x = model_stream::random_signal(1, 300, 17);
  // Exact equality is expected: subtracting 0, dividing by sqrt(1 + 0) = 1, multiplying by 1 and
  // adding 0 change no float value.
  EXPECT_EQ(model_stream::run(*load(with_bn, bn_flat), x, {64}), model_stream::run(*load(kSmall, plain_flat), x, {64}));
}

TEST(ConvNet, DilationsOneTwoFourSeeEightSamples)
{
  const Params p = random_params(kSmall, 19);
  auto model = load(kSmall, p.flat);
  // Receptive field 1 + 1 + 2 + 4 = 8 samples, reported as the prewarm length.
  EXPECT_EQ(model->GetPrewarmSamples(), 8);

  // Output frame 40 changes with input frame 33 and not with input frame 32.
  const Signal x = model_stream::random_signal(1, 41, 23);
  // Each call loads a fresh model, so no history from an earlier run reaches frame 40.
  const auto output_at_40 = [&](const Signal& input) {
    auto fresh = load(kSmall, p.flat);
    return model_stream::run(*fresh, input, {41})[0][40];
  };
  const double base = output_at_40(x);
  Signal changed = x;
  // 40 − 33 = 7, the sum of the dilations, so frame 33 is the oldest input within reach.
  changed[0][33] += 0.5;
  EXPECT_NE(output_at_40(changed), base);
  changed = x;
  changed[0][32] += 0.5;
  // Frame 32 lies one sample outside the 8-sample window, so the output must be bit-identical.
  EXPECT_EQ(output_at_40(changed), base);
}

TEST(ConvNet, WeightListsOfAnyOtherLengthAreRefused)
{
  // The shapes cover both layouts, with and without batch norm and groups, so both are counted.
  const Shape shapes[] = {kSmall, {2, 4, 2, {1, 3, 9}, true, "ReLU", 2}, {1, 2, 3, {3}, true, "Tanh", 1}};
  for (const auto& s : shapes)
  {
    SCOPED_TRACE(convnet_config(s).dump());
    auto weights = random_params(s, 29).flat;
    EXPECT_NO_THROW(load(s, weights));
    // One too few, one too many, and an empty list, since size plus −size is zero.
    for (const int change : {-1, 1, -static_cast<int>(weights.size())})
    {
      // Every value is 0.5, so only the length can cause the refusal.
      const std::vector<float> wrong(weights.size() + change, 0.5f);
      EXPECT_EQ(failure_of<std::runtime_error>([&] { load(s, wrong); }),
                "Didn't touch all the weights when initializing ConvNet");
    }
  }
}

TEST(ConvNet, ConfigurationsThatCannotBeBuiltAreRefused)
{
  struct Case
  {
    const char* name;
    json config;
    std::string message;
  };
  // Copies kSmall's configuration and replaces one key, so each case breaks exactly one thing.
  const auto with = [](const char* key, json value) {
    json config = convnet_config(kSmall);
    config[key] = std::move(value);
    return config;
  };
  json without_dilations = convnet_config(kSmall);
  without_dilations.erase("dilations");
  const Case cases[] = {
    {"no dilation", with("dilations", json::array()), "ConvNet: 'dilations' must hold at least one entry"},
    {"negative dilation", with("dilations", {1, -2, 4}), "ConvNet: dilation -2 is negative"},
    {"negative channels", with("channels", -4), "ConvNet: channels (-4) must not be negative"},
    {"groups not dividing", with("groups", 2), "in_channels (1) must be divisible by numGroups (2)"},
    {"no output channel", with("out_channels", 0), "Channel counts must be positive"},
    {"unknown activation", with("activation", "Swish"), "Unknown activation type: Swish"},
    {"batchnorm a number", with("batchnorm", 1), "[json.exception.type_error.302] type must be boolean, but is number"},
    {"channels a boolean", with("channels", true),
     "[json.exception.type_error.302] type must be number, but is boolean"},
    {"dilation a boolean", with("dilations", {1, true}),
     "[json.exception.type_error.302] type must be number, but is boolean"},
    {"no dilations", without_dilations, "[json.exception.out_of_range.403] key 'dilations' not found"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Stays "no exception" if the load succeeds, so an accepted configuration fails the comparison
    // with its expected message.
    std::string message = "no exception";
    try
    {
      // 200 weights are passed to every case; each expected message is a configuration error, not
      // a weight-count one.
      model_stream::load("ConvNet", c.config, std::vector<float>(200, 0.5f));
    }
    catch (const std::exception& e)
    {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST(ConvNet, BlockSplitsAndOverlongBlocksGiveTheSameStream)
{
  // Dilations summing to 31 give a 32-sample receptive field; batch norm and two outputs widen
  // what is compared.
  const Shape s{1, 6, 2, {1, 2, 4, 8, 16}, true, "Tanh", 1};
  const auto weights = random_params(s, 31).flat;
  const Signal x = model_stream::random_signal(1, 2000, 37);
  // load() resets with a 64-frame maximum, so the 300- and 2000-frame blocks below exceed the size
  // the model was prepared for.
  const Signal whole = model_stream::run(*load(s, weights), x, {64});
  for (const std::vector<int>& blocks : {std::vector<int>{1}, {17}, {1, 17, 64}, {300}, {64, 2000}})
  {
    const Signal y = model_stream::run(*load(s, weights), x, blocks);
    for (std::size_t o = 0; o < 2; ++o)
      for (std::size_t t = 0; t < 2000; ++t)
        ASSERT_NEAR(y[o][t], whole[o][t], 1e-6) << "first block " << blocks[0] << ", frame " << t;
  }
}

TEST(ConvNet, ResetRestartsFromSilenceAndProcessAllocatesNothing)
{
  const auto weights = random_params(kSmall, 41).flat;
  auto used = load(kSmall, weights);
  // 500 frames leave history in the model, which Reset must clear.
  model_stream::run(*used, model_stream::random_signal(1, 500, 43), {64});
  used->Reset(48000.0, 64);
  const Signal x = model_stream::random_signal(1, 256, 47);
  Signal y = model_stream::silence(1, 256);
  // in[0] is set for each block below; process takes non-const pointers, hence the const_cast.
  double* in[] = {nullptr};
  double* out[] = {y[0].data()};
  {
    // Only the process calls sit inside the counter's scope.
    AllocationCounter counter;
    for (int pos = 0; pos < 256; pos += 64)
    {
      in[0] = const_cast<double*>(x[0].data()) + pos;
      out[0] = y[0].data() + pos;
      used->process(in, out, 64);
    }
    EXPECT_EQ(counter.count(), 0u);
  }
  // Matching a freshly loaded model shows the reset model kept nothing from the 500 earlier
  // frames.
  EXPECT_EQ(y, model_stream::run(*load(kSmall, weights), x, {64}));

  // Unprepared, the model has no buffers and writes silence.
  auto unprepared = model_stream::load("ConvNet", convnet_config(kSmall), weights);
  // Without Reset or SetMaxBufferSize the model was never given a block size.
  Signal silent = model_stream::run(*unprepared, x, {32});
  EXPECT_EQ(silent[0], std::vector<double>(256, 0.0));
}
