#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "nam/wavenet/layer.h"
#include "support/failure_of.h"
#include "tests/nam/wavenet_params.h"

namespace
{
using nam::wavenet::detail::Layer;
using nam::wavenet::detail::LayerArray;
using wavenet_test::ArraySpec;
using wavenet_test::activation;
using wavenet_test::ActivationType;
using wavenet_test::GatingMode;

constexpr int kFrames = 5;
const float kInput[kFrames] = {3.0f, -1.5f, 0.25f, 2.0f, -0.75f};
const float kCondition[kFrames] = {2.0f, 0.5f, -1.0f, 1.5f, 0.0f};

Eigen::MatrixXf row(const float (&values)[kFrames])
{
  Eigen::MatrixXf m(1, kFrames);
  for (int t = 0; t < kFrames; ++t)
    m(0, t) = values[t];
  return m;
}

template <typename Stage>
void load(Stage& stage, std::vector<float> weights)
{
  EXPECT_EQ(stage.weight_count(), static_cast<long>(weights.size()));
  auto it = weights.begin();
  stage.set_weights_(it);
  stage.SetMaxBufferSize(kFrames);
}

// One channel, bottleneck 1, kernel 1, tanh. The convolution has a bias, the mixin a weight other
// than 1 and the FiLM (scale u, shift kShift) a shift, so that each FiLM before a stage gives
// another result than the one after it. Layer and head 1x1 are weight 1, bias 0.
constexpr float kConvWeight = 0.25f, kConvBias = 0.25f, kMixinWeight = 0.5f, kShift = 0.5f;

struct LayerResult
{
  double next, head;
};

// The layer for one frame with the FiLM at `site` only (none when site < 0).
LayerResult reference_with_film_at(int site, double x, double u)
{
  const auto film = [&](int at, double v) { return at == site ? v * u + kShift : v; };
  const double conv = film(1, kConvWeight * film(0, x) + kConvBias);
  const double mixin = film(3, kMixinWeight * film(2, u));
  const double a = film(5, std::tanh(film(4, conv + mixin)));
  return {x + film(6, a), film(7, a)};
}
} // namespace

TEST(WaveNetLayer, EveryFiLMSiteModulatesItsStageByTheCondition)
{
  const char* const sites[] = {"conv_pre",       "conv_post",       "input_mixin_pre", "input_mixin_post",
                               "activation_pre", "activation_post", "layer1x1_post",   "head1x1_post"};
  // The sites before and after one stage must differ on these frames, or the test could not tell
  // which of the two a layer applied.
  for (const int pre : {0, 2, 4})
  {
    double largest = 0.0;
    for (int t = 0; t < kFrames; ++t)
    {
      const auto before = reference_with_film_at(pre, kInput[t], kCondition[t]);
      const auto after = reference_with_film_at(pre + 1, kInput[t], kCondition[t]);
      largest = std::max({largest, std::abs(before.next - after.next), std::abs(before.head - after.head)});
    }
    EXPECT_GT(largest, 0.01) << sites[pre] << " and " << sites[pre + 1];
  }

  for (int site = -1; site < 8; ++site)
  {
    SCOPED_TRACE(site < 0 ? "no FiLM" : sites[site]);
    ArraySpec spec;
    spec.primary = activation(ActivationType::Tanh);
    spec.head1x1 = {true, 1, 1};
    // conv weight and bias, mixin, layer 1x1 weight and bias, head 1x1 weight and bias
    std::vector<float> weights = {kConvWeight, kConvBias, kMixinWeight, 1, 0, 1, 0};
    if (site >= 0)
    {
      spec.films[site] = {true, true, 1};
      weights.insert(weights.end(), {1, 0, 0, kShift}); // scale u, shift kShift
    }
    Layer layer(nam::wavenet::LayerParams(spec.params(), 0));
    load(layer, weights);
    layer.Process(row(kInput), row(kCondition), kFrames);
    for (int t = 0; t < kFrames; ++t)
    {
      const auto want = reference_with_film_at(site, kInput[t], kCondition[t]);
      EXPECT_NEAR(layer.GetOutputNextLayer()(0, t), want.next, 1e-5) << t;
      EXPECT_NEAR(layer.GetHeadOutput()(0, t), want.head, 1e-5) << t;
    }
  }
}

TEST(WaveNetLayer, GatingModesCombineTheTwoHalves)
{
  struct Case
  {
    const char* name;
    GatingMode mode;
    ActivationType primary, secondary;
    std::function<float(float top, float bottom)> a;
  };
  const auto sigmoid = [](float v) { return 1.0f / (std::exp(-v) + 1.0f); };
  const auto hardtanh = [](float v) { return std::min(1.0f, std::max(-1.0f, v)); };
  const Case cases[] = {
    {"none", GatingMode::NONE, ActivationType::Tanh, ActivationType::Sigmoid,
     [](float top, float) { return std::tanh(top); }},
    {"gated", GatingMode::GATED, ActivationType::Tanh, ActivationType::Sigmoid,
     [&](float top, float bottom) { return std::tanh(top) * sigmoid(bottom); }},
    {"blended", GatingMode::BLENDED, ActivationType::Tanh, ActivationType::Hardtanh,
     [&](float top, float bottom) {
       const float alpha = hardtanh(bottom);
       return alpha * std::tanh(top) + (1.0f - alpha) * top;
     }},
  };
  // Bottleneck 2, so that the halves are more than one row each. The rows of z, from the
  // convolution's weights and biases and the mixin's weights: (x + u, 0.5 x - u) on top and, for
  // gated and blended, (u, 0.25 - 0.5 u) below. The layer 1x1 sums the two channels as a0 - 0.5 a1.
  const auto top = [](int i, float x, float u) { return i == 0 ? x + u : 0.5f * x - u; };
  const auto bottom = [](int i, float u) { return i == 0 ? u : 0.25f - 0.5f * u; };
  for (const auto& c : cases)
  {
    for (const bool film : {false, true})
    {
      SCOPED_TRACE(std::string(c.name) + (film ? ", layer1x1_post FiLM" : ""));
      ArraySpec spec;
      spec.bottleneck = 2;
      spec.gating = c.mode;
      spec.primary = activation(c.primary);
      spec.secondary = activation(c.secondary);
      spec.films[6] = {film, false, 1};
      std::vector<float> weights = c.mode == GatingMode::NONE
                                     ? std::vector<float>{1, 0.5f, 0, 0, 1, -1}
                                     : std::vector<float>{1, 0.5f, 0, 0, 0, 0, 0, 0.25f, 1, -1, 1, -0.5f};
      weights.insert(weights.end(), {1, -0.5f, 0}); // layer 1x1
      if (film)
        weights.insert(weights.end(), {1, 0});
      Layer layer(nam::wavenet::LayerParams(spec.params(), 0));
      load(layer, weights);
      layer.Process(row(kInput), row(kCondition), kFrames);
      for (int t = 0; t < kFrames; ++t)
      {
        const float x = kInput[t], u = kCondition[t];
        const float a[2] = {c.a(top(0, x, u), bottom(0, u)), c.a(top(1, x, u), bottom(1, u))};
        for (int i = 0; i < 2; ++i)
          EXPECT_NEAR(layer.GetHeadOutput()(i, t), a[i], 1e-6f) << "channel " << i << ", frame " << t;
        const float mixed = a[0] - 0.5f * a[1];
        EXPECT_NEAR(layer.GetOutputNextLayer()(0, t), x + (film ? mixed * u : mixed), 1e-6f) << t;
      }
    }
  }
}

TEST(WaveNetLayer, WithoutLayer1x1TheInputPassesThroughAndOnlyTheHeadSeesTheLayer)
{
  ArraySpec spec;
  spec.layer1x1 = {false, 1};
  spec.dilations = {1, 1};
  spec.kernel_sizes = {1, 1};
  LayerArray array(spec.params());
  // rechannel 2; per layer conv (1, bias 0) and mixin 1; head rechannel 1.
  load(array, {2, 1, 0, 1, 1, 0, 1, 1});
  array._head_inputs.setZero();
  array.ProcessInner(row(kInput), row(kCondition), kFrames);
  for (int t = 0; t < kFrames; ++t)
  {
    EXPECT_EQ(array._layer_outputs(0, t), 2.0f * kInput[t]) << "equals the rechannel's output";
    EXPECT_FLOAT_EQ(array.GetHeadOutputs()(0, t), 2.0f * (2.0f * kInput[t] + kCondition[t])) << t;
  }
}

TEST(WaveNetLayer, HeadInputsAreTheStartingValuesPlusEveryLayersContribution)
{
  ArraySpec spec;
  spec.dilations = {1, 1};
  spec.kernel_sizes = {1, 1};
  LayerArray array(spec.params());
  // Conv and mixin weights 0 with conv bias 1: each layer contributes ones.
  load(array, {1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1});
  array._head_inputs.setConstant(10.0f);
  array.ProcessInner(row(kInput), row(kCondition), kFrames);
  for (int t = 0; t < kFrames; ++t)
  {
    EXPECT_EQ(array._head_inputs(0, t), 12.0f);
    EXPECT_EQ(array.GetHeadOutputs()(0, t), 12.0f);
  }

  // An empty block reads and writes nothing.
  const Eigen::MatrixXf before = array.GetHeadOutputs();
  array.ProcessInner(Eigen::MatrixXf::Zero(1, kFrames), Eigen::MatrixXf::Zero(1, kFrames), 0);
  EXPECT_EQ(array.GetHeadOutputs(), before);
}

TEST(WaveNetLayer, ArrayWeightBlockHasTheDocumentedSize)
{
  ArraySpec spec;
  spec.input_size = 2;
  spec.condition_size = 3;
  spec.channels = 4;
  spec.bottleneck = 2;
  spec.head_size = 5;
  spec.head_kernel_size = 2;
  spec.head_bias = true;
  spec.kernel_sizes = {3, 2};
  spec.dilations = {1, 4};
  spec.gating = GatingMode::GATED;
  spec.head1x1 = {true, 6, 1};
  spec.films[1] = {true, true, 1};  // conv_post: width 2B
  spec.films[7] = {true, false, 1}; // head1x1_post: width 6
  LayerArray array(spec.params());
  const long b2 = 4, b = 2, ch = 4, cond = 3, h = 6;
  long per_layer_fixed = cond * b2 + (b * ch + ch) + (b * h + h) + (cond * 2 * b2 + 2 * b2) + (cond * h + h);
  const long expected = 2 * ch + (ch * b2 * 3 + b2) + (ch * b2 * 2 + b2) + 2 * per_layer_fixed + h * 5 * 2 + 5;
  EXPECT_EQ(array.weight_count(), expected);
  EXPECT_EQ(array._head_input_channels, 6);
}

TEST(WaveNetLayer, ArrayRefusesLayersItCannotRun)
{
  struct Case
  {
    const char* name;
    std::function<void(ArraySpec&)> change;
    const char* message;
  };
  const Case cases[] = {
    {"bottleneck without layer1x1",
     [](ArraySpec& s) {
       s.layer1x1.active = false;
       s.bottleneck = 2;
     },
     "When layer1x1.active is false, bottleneck (2) must equal channels (1)"},
    {"layer1x1 FiLM without layer1x1",
     [](ArraySpec& s) {
       s.layer1x1.active = false;
       s.films[6].active = true;
     },
     "layer1x1_post_film cannot be active when layer1x1 is not active"},
    {"head1x1 FiLM without head1x1", [](ArraySpec& s) { s.films[7].active = true; },
     "Do not use post-head 1x1 FiLM if there is no head 1x1"},
    {"gated without channels",
     [](ArraySpec& s) {
       s.gating = GatingMode::GATED;
       s.bottleneck = 0;
     },
     "GatingActivation: number of input channels must be positive"},
    {"blended without channels",
     [](ArraySpec& s) {
       s.gating = GatingMode::BLENDED;
       s.bottleneck = 0;
     },
     "BlendingActivation: number of input channels must be positive"},
    {"layer without taps", [](ArraySpec& s) { s.kernel_sizes = {0}; }, "Layer: kernel_size (0) must be >= 1"},
    {"PReLU with fewer slopes than channels",
     [](ArraySpec& s) {
       s.bottleneck = 3;
       s.primary = {ActivationType::PReLU, {}, std::vector<float>{0.1f, 0.2f}, {}, {}, {}, {}};
     },
     "PReLU activation has 2 negative slopes for 3 channels"},
    {"secondary PReLU with fewer slopes than channels",
     [](ArraySpec& s) {
       s.bottleneck = 3;
       s.gating = GatingMode::GATED;
       s.secondary = {ActivationType::PReLU, {}, std::vector<float>{0.1f, 0.2f}, {}, {}, {}, {}};
     },
     "PReLU activation has 2 negative slopes for 3 channels"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    ArraySpec spec;
    c.change(spec);
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { LayerArray array(spec.params()); }), c.message);
  }

  // The second layer fails: checks run layer by layer.
  ArraySpec two;
  two.dilations = {1, 1};
  two.kernel_sizes = {1, 1};
  auto params = two.params();
  params.gating_modes[1] = GatingMode::GATED;
  params.bottleneck = 0;
  params.channels = 0;
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { LayerArray array(params); }),
            "GatingActivation: number of input channels must be positive");

  // One slope serves every channel; a list as long as the channels is accepted too.
  for (const auto& slopes : {std::vector<float>{0.1f}, std::vector<float>{0.1f, 0.2f, 0.3f}})
  {
    ArraySpec spec;
    spec.bottleneck = 3;
    spec.primary = {ActivationType::PReLU, {}, slopes, {}, {}, {}, {}};
    EXPECT_NO_THROW(LayerArray array(spec.params()));
  }

  ArraySpec grouped;
  grouped.channels = 3;
  grouped.bottleneck = 3;
  grouped.groups_input = 2;
  EXPECT_EQ(failure_of<std::runtime_error>([&] { LayerArray array(grouped.params()); }),
            "in_channels (3) must be divisible by numGroups (2)");
}

// Every stage and all eight FiLMs (with shift) at once, each weight a different value: a layer
// that reads its stream in another order, or hands one FiLM's weights to another, computes
// something else than this scalar reference in the documented order.
TEST(WaveNetLayer, ReadsEveryStageAndEveryFiLMFromItsOwnPlaceInTheStream)
{
  ArraySpec spec;
  spec.kernel_sizes = {2};
  spec.primary = activation(ActivationType::Tanh);
  spec.head1x1 = {true, 1, 1};
  for (auto& film : spec.films)
    film = {true, true, 1};
  std::vector<float> weights;
  for (int i = 0; i < 2 + 1 + 1 + 2 + 2 + 8 * 4; ++i)
    weights.push_back((i % 2 ? -0.05f : 0.07f) * static_cast<float>(i + 1) / 8.0f + 0.5f);
  Layer layer(nam::wavenet::LayerParams(spec.params(), 0));
  load(layer, weights);
  layer.Process(row(kInput), row(kCondition), kFrames);

  std::size_t at = 0;
  auto next = [&] { return static_cast<double>(weights[at++]); };
  const double conv_tap0 = next(), conv_tap1 = next(), conv_bias = next(), mixin = next();
  const double l1x1 = next(), l1x1_bias = next(), h1x1 = next(), h1x1_bias = next();
  double film[8][4]; // scale weight, shift weight, scale bias, shift bias
  for (auto& f : film)
    for (double& v : f)
      v = next();
  ASSERT_EQ(at, weights.size());
  auto modulate = [&](int site, double value, double u) {
    return value * (film[site][0] * u + film[site][2]) + (film[site][1] * u + film[site][3]);
  };

  double previous = 0.0; // the convolution's history holds its modulated input
  for (int t = 0; t < kFrames; ++t)
  {
    const double x = kInput[t], u = kCondition[t];
    const double conv_in = modulate(0, x, u);
    const double conv = modulate(1, conv_tap0 * previous + conv_tap1 * conv_in + conv_bias, u);
    previous = conv_in;
    const double mix = modulate(3, mixin * modulate(2, u, u), u);
    const double a = modulate(5, std::tanh(modulate(4, conv + mix, u)), u);
    const double layer_out = modulate(6, l1x1 * a + l1x1_bias, u);
    const double head = modulate(7, h1x1 * a + h1x1_bias, u);
    EXPECT_NEAR(layer.GetOutputNextLayer()(0, t), x + layer_out, 1e-4 * (1.0 + std::abs(x + layer_out))) << t;
    EXPECT_NEAR(layer.GetHeadOutput()(0, t), head, 1e-4 * (1.0 + std::abs(head))) << t;
  }
}
