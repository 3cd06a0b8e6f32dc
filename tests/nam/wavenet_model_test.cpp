/*
 * Tests for the WaveNet model. Each model is built either straight from layer-array records (Build
 * and build) or from a parsed A2 configuration (general_a2). The weight vector is consumed in
 * stream order: the layer arrays, then any post-stack head, then one final weight that becomes the
 * head scale. Most tests construct a model, optionally call SetPrewarmOnReset(false) so all
 * history starts at zero, call Reset(sample rate, largest block), and then process. Several checks
 * read internal members such as _layer_arrays, _post_stack_head and _condition_dsp directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "nam/loader.h"
#include "nam/wavenet/model.h"
#include "support/alloc_counter.h"
#include "support/failure_of.h"
#include "tests/nam/a2_fixture.h"
#include "tests/nam/stub_model.h"
#include "tests/nam/wavenet_fixture.h"
#include "tests/nam/wavenet_params.h"

namespace
{
using nam::wavenet::HeadParams;
using nam::wavenet::LayerArrayParams;
using nam::wavenet::WaveNet;
using wavenet_test::activation;
using wavenet_test::ActivationType;
using wavenet_test::ArraySpec;
using wavenet_test::GatingMode;

// Everything WaveNet's constructor takes except the weights, defaulting to one input channel and
// no post-stack head. The condition model is moved out by build, so each Build serves one
// construction.
struct Build
{
  int in_channels = 1;
  std::vector<LayerArrayParams> arrays;
  bool with_head = false;
  std::optional<HeadParams> head;
  std::unique_ptr<nam::DSP> condition;
};

// The head-scale argument is fixed at 1.0f, but the last weight still sets _head_scale, as
// HeadScaleIsTheLastWeight checks.
std::unique_ptr<WaveNet> build(Build b, std::vector<float> weights)
{
  return std::make_unique<WaveNet>(b.in_channels, b.arrays, 1.0f, b.with_head, b.head, std::move(weights),
                                   std::move(b.condition), 48000.0);
}

using wavenet_test::random_weights;

// Loads a stub model through nam::get_dsp for use as the condition DSP. The tests below expect the
// WaveNet to report the stub's prewarm_samples, and the stub's gain to show up wherever the mixin
// reads the condition.
std::unique_ptr<nam::DSP> stub_condition(double gain, int prewarm_samples = 0)
{
  return nam::get_dsp(stub::model_file({{"gain", gain}, {"prewarm_samples", prewarm_samples}}, {}, 48000.0),
                      nam::DspLoadOptions{});
}

// Takes the channel layout and head_scale from the parsed A2 configuration, but builds no
// post-stack head and no condition model.
std::unique_ptr<WaveNet> general_a2(int channels, std::vector<float> weights)
{
  auto config = nam::wavenet::parse_config_json(a2_test::a2_config(channels), 48000.0);
  return std::make_unique<WaveNet>(config.in_channels, config.layer_array_params, config.head_scale, false,
                                   std::nullopt, std::move(weights), nullptr, 48000.0);
}
} // namespace

TEST(WaveNetModel, FixedShapeWeightCountsAndPrewarm)
{
  // These are exact totals: one weight more or fewer fails, as the checks after the loop show. The
  // prewarm length stays 6347 for both widths.
  for (const auto& [channels, count] : {std::pair{3, 1871}, std::pair{8, 12146}})
  {
    SCOPED_TRACE(channels);
    auto model = general_a2(channels, std::vector<float>(count, 0.0f));
    EXPECT_EQ(model->GetPrewarmSamples(), 6347);
    EXPECT_EQ(model->_in_channels, 1);
    EXPECT_EQ(model->_out_channels, 1);
  }
  // A surplus is reported with the assigned count. A shortfall, including an empty vector, is
  // reported without a count.
  EXPECT_EQ(failure_of<std::runtime_error>([] { general_a2(8, std::vector<float>(12147)); }),
            "Weight mismatch: assigned 12146 weights, but 12147 were provided.");
  EXPECT_EQ(failure_of<std::runtime_error>([] { general_a2(8, std::vector<float>(12145)); }),
            "Weight mismatch: provided 12145 weights, but the model expects more.");
  EXPECT_EQ(failure_of<std::runtime_error>([] { general_a2(8, {}); }),
            "Weight mismatch: provided 0 weights, but the model expects more.");
}

// Two models differ only in their last weight. The output must scale with it even though the
// configuration's own head_scale is unchanged.
TEST(WaveNetModel, HeadScaleIsTheLastWeight)
{
  auto weights = a2_test::random_weights(8, 3);
  weights.back() = 1.0f;
  auto unit = general_a2(8, weights);
  weights.back() = 0.5f;
  auto half = general_a2(8, weights); // the configuration still says 0.02
  EXPECT_EQ(half->_head_scale, 0.5f);
  const auto signal = a2_test::test_signal(600, 1);
  unit->Reset(48000.0, 128);
  half->Reset(48000.0, 128);
  const auto a = wavenet_test::run(*unit, signal, 128);
  const auto b = wavenet_test::run(*half, signal, 128);
  for (std::size_t t = 0; t < a.size(); ++t)
    ASSERT_EQ(b[t], static_cast<double>(static_cast<float>(a[t]) * 0.5f)) << t;
}

TEST(WaveNetModel, PostStackHeadActivatesThenConvolvesTheScaledStackOutput)
{
  ArraySpec spec;
  spec.channels = 3;
  spec.bottleneck = 3;
  spec.head_size = 2;
  spec.kernel_sizes = {2};
  spec.primary = activation(ActivationType::Tanh);
  Build b;
  b.arrays = {spec.params()};
  b.with_head = true;
  // A head that takes the array's 2 head rows through a 3-tap convolution to 4 rows, then through
  // the second entry to 1 row, with ReLU as the activation.
  b.head = HeadParams{2, 4, 1, {3, 1}, activation(ActivationType::ReLU)};
  // Array: 3 + (3*3*2 + 3) + 3 + (9 + 3) + 3*2 = 45; head: 2*4*3 + 4 and 4 + 1; scale.
  const std::size_t count = 45 + 28 + 5 + 1;
  auto weights = random_weights(count, 5);
  weights.back() = -1.5f;
  auto model = build(std::move(b), weights);
  ASSERT_EQ(model->_post_stack_head->_convs.size(), 2u);
  EXPECT_EQ(model->_post_stack_head->_convs[0].get_in_channels(), 2);
  EXPECT_EQ(model->_post_stack_head->_convs[0].get_out_channels(), 4);
  EXPECT_EQ(model->_post_stack_head->_convs[0].get_kernel_size(), 3);
  EXPECT_EQ(model->_post_stack_head->_convs[1].get_in_channels(), 4);
  EXPECT_EQ(model->_post_stack_head->_convs[1].get_out_channels(), 1);
  // The last term, 2, matches the first head convolution's 3 taps minus one.
  EXPECT_EQ(model->GetPrewarmSamples(), 1 + (1 - 1 + 1) + 2);

  // The head by hand, from its stretch of the weight stream.
  const float* w1 = weights.data() + 45;      // [out 4][in 2][tap 3], then 4 biases
  const float* w2 = weights.data() + 45 + 28; // [in 4], then 1 bias
  model->SetPrewarmOnReset(false); // frames before the first are zeros in every history
  model->Reset(48000.0, 16);
  const auto signal = a2_test::test_signal(16, 4);
  const auto out = wavenet_test::run(*model, signal, 16);
  // The array's 2 head rows for the 16 frames just processed, before the scale; the reference
  // below applies the scale of -1.5 itself.
  const Eigen::MatrixXf stack = model->_layer_arrays[0].GetHeadOutputs();
  // The reference applies ReLU to the scaled stack before the first convolution and to its result
  // before the second. This order is what the test name refers to.
  auto relu = [](float v) { return v > 0.0f ? v : 0.0f; };
  for (int t = 0; t < 16; ++t)
  {
    float y = w2[4];
    for (int o = 0; o < 4; ++o)
    {
      float hidden = w1[24 + o];
      for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k)
        {
          // Tap 2 reads the current frame and tap 0 reads two frames back. For example, at t = 1,
          // tap 0 gives src = -1 and is skipped, because with prewarm off that history is zero.
          const int src = t - (2 - k);
          if (src >= 0)
            hidden += w1[(o * 2 + i) * 3 + k] * relu(-1.5f * stack(i, src));
        }
      y += w2[o] * relu(hidden);
    }
    EXPECT_NEAR(out[t], y, 1e-5) << t;
  }
}

// A two-array chain must equal the first array alone plus that array's own layer outputs. This
// holds because the second array's weights pass everything through and its head sums both rows.
TEST(WaveNetModel, SecondArrayStartsFromTheFirstArraysOutputs)
{
  ArraySpec first;
  first.channels = 2;
  first.bottleneck = 2;
  first.head_size = 2;
  first.kernel_sizes = {2};
  first.primary = activation(ActivationType::Tanh);
  ArraySpec second;
  second.input_size = 2;
  second.channels = 2;
  second.bottleneck = 2;
  second.head_size = 1;
  // 2 + (2*2*2 + 2) + 2 + (4 + 2) + 2*2 = 24 for the first array.
  auto first_weights = random_weights(24, 9);
  // Second: identity rechannel and convolution, no mixin, zero layer 1x1, head sums both rows.
  const std::vector<float> second_weights = {1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  Build chained;
  chained.arrays = {first.params(), second.params()};
  auto weights = first_weights;
  weights.insert(weights.end(), second_weights.begin(), second_weights.end());
  // The appended 1.0 is the head-scale weight, so the chained output is not rescaled.
  weights.push_back(1.0f);
  auto model = build(std::move(chained), weights);

  Build alone;
  alone.arrays = {first.params()};
  first_weights.push_back(1.0f);
  auto reference = build(std::move(alone), first_weights);
  // Without a post-stack head, the output width is the last array's head_size, here 2.
  EXPECT_EQ(reference->_out_channels, 2);

  for (nam::DSP* m : {static_cast<nam::DSP*>(model.get()), static_cast<nam::DSP*>(reference.get())})
  {
    m->SetPrewarmOnReset(false);
    m->Reset(48000.0, 32);
  }
  const auto signal = a2_test::test_signal(96, 2);
  std::vector<double> in(signal), out(96), ref0(96), ref1(96);
  // The reference's _layer_outputs are indexed by frame within the block, so they are read after
  // every block rather than once at the end.
  for (int pos = 0; pos < 96; pos += 32)
  {
    double* i = in.data() + pos;
    double* o = out.data() + pos;
    double* r[2] = {ref0.data() + pos, ref1.data() + pos};
    model->process(&i, &o, 32);
    reference->process(&i, r, 32);
    const auto& layers = reference->_layer_arrays[0]._layer_outputs;
    for (int t = 0; t < 32; ++t)
      ASSERT_NEAR(out[pos + t], ref0[pos + t] + ref1[pos + t] + layers(0, t) + layers(1, t), 1e-6) << pos + t;
  }
}

// Each case opens one path with a weight of 1 and closes the other with 0. The ratio of output to
// input then shows which path it came from: the mixin follows the condition model (gain 2 when
// present, otherwise the raw input), and the convolution follows the input.
TEST(WaveNetModel, ConditionModelFeedsTheMixinsAndTheInputFeedsTheFirstArray)
{
  struct Case
  {
    const char* name;
    std::vector<float> weights; // rechannel, conv, conv bias, mixin, layer1x1 (2), head rechannel, scale
    double with_stub, without;  // output over input
  };
  const Case cases[] = {
    {"mixin reads the condition", {1, 0, 0, 1, 0, 0, 1, 1}, 2.0, 1.0},
    {"layers read the input", {1, 1, 0, 0, 0, 0, 1, 1}, 1.0, 1.0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    for (const bool conditioned : {true, false})
    {
      Build b;
      b.arrays = {ArraySpec{}.params()};
      if (conditioned)
        b.condition = stub_condition(2.0, 100);
      auto model = build(std::move(b), c.weights);
      // With a condition model whose prewarm is 100, the WaveNet reports 100; without one, it
      // reports 1.
      EXPECT_EQ(model->GetPrewarmSamples(), conditioned ? 100 : 1);
      model->Reset(48000.0, 8);
      const std::vector<double> signal = {0.5, -0.25, 1.0, 0.125, -2.0, 0.0, 3.0, 0.75};
      const auto out = wavenet_test::run(*model, signal, 8);
      for (std::size_t t = 0; t < signal.size(); ++t)
        EXPECT_EQ(out[t], (conditioned ? c.with_stub : c.without) * signal[t]) << t;
    }
  }

  // Turning prewarm off on the WaveNet must carry through to its condition model.
  Build b;
  b.arrays = {ArraySpec{}.params()};
  b.condition = stub_condition(1.0);
  auto model = build(std::move(b), {1, 0, 0, 1, 0, 0, 1, 1});
  model->SetPrewarmOnReset(false);
  EXPECT_FALSE(model->_condition_dsp->_prewarm_on_reset);
}

TEST(WaveNetModel, ConstructionRefusesInconsistentModels)
{
  struct Case
  {
    const char* name;
    std::function<void(Build&)> change;
    std::size_t weights;
    std::string message;
    bool invalid_argument = false; // the layer arrays' type; the model's own is runtime_error
  };
  // The default array takes 7 weights and the scale takes 1, so two default arrays need exactly
  // 15. The last two cases go one under and one over that.
  const auto two_arrays = [](Build& b) {
    ArraySpec second;
    b.arrays.push_back(second.params());
  };
  // Most cases pass 8 weights, the exact count for the unchanged default model. The expected
  // message shows which check fires first.
  const Case cases[] = {
    {"no arrays", [](Build& b) { b.arrays.clear(); }, 8, "WaveNet requires at least one layer array"},
    {"no input channels", [](Build& b) { b.in_channels = 0; }, 8, "Channel counts must be positive"},
    {"no output channels",
     [](Build& b) {
       ArraySpec s;
       s.head_size = 0;
       b.arrays = {s.params()};
     },
     8, "Channel counts must be positive"},
    {"condition model of other width",
     [](Build& b) {
       b.in_channels = 2;
       b.condition = stub_condition(1.0);
     },
     8, "input channels of WaveNet (2) don't match input channels of condition DSP (1)!\n"},
    {"head flag without head", [](Build& b) { b.with_head = true; }, 8,
     "WaveNet: with_head is true but head configuration is missing"},
    {"head of other width",
     [](Build& b) {
       b.with_head = true;
       b.head = HeadParams{2, 2, 1, {1}, activation(ActivationType::ReLU)};
     },
     8, "WaveNet head in_channels (2) must match last layer array head_size (1)"},
    {"head without convolutions",
     [](Build& b) {
       b.with_head = true;
       b.head = HeadParams{1, 2, 1, {}, activation(ActivationType::ReLU)};
     },
     8, "WaveNet Head: kernel_sizes must be non-empty"},
    {"head convolution of no taps",
     [](Build& b) {
       b.with_head = true;
       b.head = HeadParams{1, 2, 1, {2, 0}, activation(ActivationType::ReLU)};
     },
     8, "WaveNet Head: kernel_sizes entries must be >= 1"},
    {"head activation unknown",
     [](Build& b) {
       b.with_head = true;
       b.head = HeadParams{1, 2, 1, {1}, activation(static_cast<ActivationType>(99))};
     },
     8, "WaveNet Head: unsupported activation for post-stack head"},
    {"head without the flag", [](Build& b) { b.head = HeadParams{1, 2, 1, {1}, activation(ActivationType::ReLU)}; },
     8, "WaveNet: head configuration provided but with_head is false"},
    {"condition model of other output width",
     [](Build& b) {
       ArraySpec s;
       s.condition_size = 2;
       b.arrays = {s.params()};
       b.condition = stub_condition(1.0);
     },
     8, "condition_size of layer 0 (2) doesn't match output channels of condition DSP (1)!\n"},
    {"array's own check",
     [](Build& b) {
       ArraySpec s;
       // Site 7 is the post-head-1x1 FiLM, while head1x1 is inactive by default; the layer array
       // refuses this with invalid_argument.
       s.films[7].active = true;
       b.arrays = {s.params()};
     },
     8, "Do not use post-head 1x1 FiLM if there is no head 1x1", true},
    {"channels against the preceding head_size",
     [](Build& b) {
       ArraySpec second;
       second.channels = 2;
       second.bottleneck = 2;
       b.arrays.push_back(second.params());
     },
     8, "channels of layer 1 (2) doesn't match head_size of preceding layer (1)!\n"},
    {"first input_size against in_channels",
     [](Build& b) {
       ArraySpec s;
       s.input_size = 2;
       b.arrays = {s.params()};
     },
     8, "input_size of layer 0 (2) doesn't match in_channels (1)"},
    {"condition_size against in_channels",
     [](Build& b) {
       ArraySpec s;
       s.condition_size = 2;
       b.arrays = {s.params()};
     },
     8, "condition_size of layer 0 (2) doesn't match in_channels (1)"},
    {"input_size against the preceding channels",
     [](Build& b) {
       ArraySpec first;
       first.channels = 2;
       first.bottleneck = 2;
       ArraySpec second;
       second.input_size = 1;
       second.head1x1 = {true, 2, 1};
       b.arrays = {first.params(), second.params()};
     },
     8, "input_size of layer 1 (1) doesn't match channels of preceding layer (2)"},
    {"head inputs against the preceding head_size",
     [](Build& b) {
       ArraySpec second;
       second.head1x1 = {true, 3, 1};
       b.arrays.push_back(second.params());
     },
     8, "head input channels of layer 1 (3) don't match head_size of preceding layer (1)"},
    {"weights short", two_arrays, 14, "Weight mismatch: provided 14 weights, but the model expects more."},
    {"weights left over", two_arrays, 16, "Weight mismatch: assigned 15 weights, but 16 were provided."},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    Build b;
    b.arrays = {ArraySpec{}.params()};
    c.change(b);
    // Moves b into the model, so the lambda may run only once, which failure_of does here.
    const auto construct = [&] { build(std::move(b), std::vector<float>(c.weights, 0.0f)); };
    EXPECT_EQ(c.invalid_argument ? failure_of<std::invalid_argument>(construct) : failure_of<std::runtime_error>(construct),
              c.message);
  }
}

// A zero-length block must leave the output untouched, here pre-filled with 7.0. A block longer
// than the size given to Reset must grow the buffers.
TEST(WaveNetModel, EmptyBlocksWriteNothingAndLongerBlocksResize)
{
  const auto weights = a2_test::random_weights(8, 17);
  auto model = general_a2(8, weights);
  model->Reset(48000.0, 64);
  std::vector<double> in(100, 0.5), out(100, 7.0);
  double* i = in.data();
  double* o = out.data();
  model->process(&i, &o, 0);
  EXPECT_EQ(out, std::vector<double>(100, 7.0));

  wavenet_test::run(*model, a2_test::test_signal(500, 1), 64);
  const auto block = a2_test::test_signal(100, 2);
  const auto resized = wavenet_test::run(*model, block, 100);
  EXPECT_EQ(model->_max_buffer_size, 100);
  auto fresh = general_a2(8, weights);
  fresh->SetPrewarmOnReset(false);
  fresh->Reset(48000.0, 100);
  // Compares against a fresh model reset directly at 100 frames with zero history. The earlier 500
  // frames are therefore expected to leave no trace in this block's output, within expect_close.
  wavenet_test::expect_close(resized, wavenet_test::run(*fresh, block, 100));
}

// Builds one model that has every buffered stage. After Reset(…, 512), no block length up to 512,
// including 0, may allocate.
TEST(WaveNetModel, ProcessAllocatesNothingAfterReset)
{
  // Every stage that owns a buffer: gated and blended layers, FiLMs, head 1x1, two arrays,
  // a post-stack head and a condition model.
  ArraySpec first;
  first.channels = 4;
  first.bottleneck = 2;
  first.head_size = 3;
  first.kernel_sizes = {3, 2};
  first.dilations = {1, 4};
  first.gating = GatingMode::GATED;
  first.head1x1 = {true, 3, 1};
  for (int site = 0; site < 8; ++site)
    first.films[site] = {true, site % 2 == 0, 1};
  ArraySpec second;
  second.input_size = 4;
  second.channels = 3;
  second.bottleneck = 3;
  second.head_size = 2;
  second.gating = GatingMode::BLENDED;
  // PReLU with one slope per channel; the array's bottleneck is 3.
  second.primary = {ActivationType::PReLU, {}, std::vector<float>{0.1f, 0.2f, 0.3f}, {}, {}, {}, {}};
  Build b;
  b.arrays = {first.params(), second.params()};
  b.with_head = true;
  b.head = HeadParams{2, 3, 2, {2, 1}, activation(ActivationType::Tanh)};
  b.condition = stub_condition(0.5);
  // Size the weights from the model itself: one model without the check is not available, so
  // count with the building blocks.
  long count = 1 + nam::wavenet::detail::Head(*b.head).weight_count();
  for (const auto& params : b.arrays)
    count += nam::wavenet::detail::LayerArray(params).weight_count();
  auto model = build(std::move(b), random_weights(static_cast<std::size_t>(count), 4));
  // With a post-stack head, the output width is the head's output channels, here 2, not the last
  // array's head_size.
  EXPECT_EQ(model->_out_channels, 2);
  model->Reset(48000.0, 512);

  std::vector<double> in = a2_test::test_signal(512, 6), out0(512), out1(512);
  double* i = in.data();
  double* o[2] = {out0.data(), out1.data()};
  AllocationCounter counter;
  // Lengths of 1, 3 and 511 exercise partial blocks, and the repeated 512 exercises full ones, all
  // within the size given to Reset.
  for (int n : {512, 1, 3, 64, 511, 512, 0})
    model->process(&i, o, n);
  EXPECT_EQ(counter.count(), 0u);
  // Nonzero peaks on both channels show the blocks were actually written while nothing was
  // allocated.
  EXPECT_GT(wavenet_test::peak(out0), 0.0);
  EXPECT_GT(wavenet_test::peak(out1), 0.0);
}

// Passing the same pointer as both input and output must give bit-identical results. The last
// block here is 300 - 256 = 44 frames.
TEST(WaveNetModel, InPlaceEqualsSeparateBuffers)
{
  const auto weights = a2_test::random_weights(3, 23);
  auto separate = general_a2(3, weights);
  auto in_place = general_a2(3, weights);
  separate->Reset(48000.0, 64);
  in_place->Reset(48000.0, 64);
  const auto signal = a2_test::test_signal(300, 5);
  const auto expected = wavenet_test::run(*separate, signal, 64);
  std::vector<double> buffer(signal);
  for (std::size_t pos = 0; pos < buffer.size(); pos += 64)
  {
    double* io = buffer.data() + pos;
    in_place->process(&io, &io, static_cast<int>(std::min<std::size_t>(64, buffer.size() - pos)));
  }
  EXPECT_EQ(buffer, expected);
}
