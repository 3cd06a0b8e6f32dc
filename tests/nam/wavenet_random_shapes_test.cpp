/*
 * Builds 60 seeded random WaveNets and checks that splitting the stream into uneven blocks gives
 * the same output as fixed 64-frame blocks. Dice wraps one mt19937, so each seed reproduces the
 * same shape. random_array picks sizes tied to the neighbouring stages so every construction check
 * passes. random_model totals the weights from the LayerArray and Head building blocks plus the
 * scale. run feeds every channel through per-channel pointers, block by block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "nam/wavenet/model.h"
#include "tests/nam/wavenet_fixture.h"
#include "tests/nam/wavenet_params.h"

// Random small WaveNets of every kind of stage: whatever the shape, any split of the stream into
// blocks gives the same output, and nothing reads or writes outside a buffer (run under ASan).
namespace
{
using nam::wavenet::HeadParams;
using nam::wavenet::LayerArrayParams;
using wavenet_test::activation;
using wavenet_test::ActivationType;
using wavenet_test::ArraySpec;
using wavenet_test::GatingMode;

struct RandomModel
{
  int in_channels;
  std::vector<LayerArrayParams> arrays;
  std::optional<HeadParams> head;
  // Includes 1 for the final head-scale weight.
  std::size_t weight_count;
};

class Dice
{
public:
  explicit Dice(unsigned seed) : _rng(seed) {}
  // Both bounds are inclusive. A fresh distribution is made per call and draws from the shared
  // engine.
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_rng); }
  bool coin() { return between(0, 1) == 1; }

private:
  std::mt19937 _rng;
};

nam::activations::ActivationConfig random_activation(Dice& dice, int channels)
{
  switch (dice.between(0, 4))
  {
  case 0: return activation(ActivationType::Tanh);
  case 1: return activation(ActivationType::LeakyReLU, 0.1f);
  case 2: return activation(ActivationType::Softsign);
  // The PReLU slope count follows the channel count passed in, which random_array sets to the
  // bottleneck.
  case 3: return {ActivationType::PReLU, {}, std::vector<float>(static_cast<std::size_t>(channels), 0.2f), {}, {}, {}, {}};
  default: return activation(ActivationType::Fasttanh);
  }
}

// An array that takes `input` rows and, after the first, starts from a head of `head_inputs` rows.
ArraySpec random_array(Dice& dice, int input, int condition, int channels, int head_inputs)
{
  ArraySpec s;
  s.input_size = input;
  s.condition_size = condition;
  s.channels = channels;
  s.head_size = dice.between(1, 3);
  s.head_kernel_size = dice.between(1, 3);
  s.head_bias = dice.coin();
  const int layers = dice.between(1, 3);
  s.kernel_sizes.clear();
  s.dilations.clear();
  for (int i = 0; i < layers; ++i)
  {
    s.kernel_sizes.push_back(dice.between(1, 4));
    s.dilations.push_back(dice.between(1, 5));
  }
  s.gating = static_cast<GatingMode>(dice.between(0, 2));
  s.head1x1.active = dice.coin();
  // When a preceding head feeds this array, the head 1x1 must output that many rows; otherwise any
  // width from 1 to 4 is allowed.
  s.head1x1.out_channels = head_inputs > 0 ? head_inputs : dice.between(1, 4);
  // With the head 1x1 off and a preceding head present, the bottleneck must equal that head's
  // rows, the same count the construction test checks as head input channels.
  s.bottleneck = s.head1x1.active || head_inputs == 0 ? dice.between(1, 4) : head_inputs;
  // The layer 1x1 is forced on whenever the bottleneck differs from channels. It is optional only
  // when they match.
  s.layer1x1.active = s.bottleneck != channels || dice.coin();
  s.primary = random_activation(dice, s.bottleneck);
  s.secondary = dice.coin() ? activation(ActivationType::Sigmoid) : activation(ActivationType::Hardtanh);
  for (int site = 0; site < 8; ++site)
    s.films[site] = {dice.between(0, 3) == 0, dice.coin(), 1};
  // The post-layer-1x1 and post-head-1x1 FiLMs stay only when their 1x1 exists, because the array
  // refuses them otherwise.
  s.films[6].active = s.films[6].active && s.layer1x1.active;
  s.films[7].active = s.films[7].active && s.head1x1.active;
  return s;
}

RandomModel random_model(unsigned seed)
{
  Dice dice(seed);
  RandomModel m;
  m.in_channels = dice.between(1, 2);
  // A head_inputs value of 0 marks the first array, which has no preceding head to match.
  const ArraySpec first = random_array(dice, m.in_channels, m.in_channels, dice.between(1, 5), 0);
  m.arrays.push_back(first.params());
  if (dice.coin())
    m.arrays.push_back(random_array(dice, first.channels, m.in_channels, first.head_size, first.head_size).params());
  if (dice.coin())
    m.head = HeadParams{m.arrays.back().head_size, dice.between(1, 3), dice.between(1, 2),
                        {dice.between(1, 3), dice.between(1, 2)}, activation(ActivationType::Tanh)};
  m.weight_count = 1;
  for (const auto& params : m.arrays)
    m.weight_count += static_cast<std::size_t>(nam::wavenet::detail::LayerArray(params).weight_count());
  if (m.head)
    m.weight_count += static_cast<std::size_t>(nam::wavenet::detail::Head(*m.head).weight_count());
  return m;
}

// Every channel of the model's output, in blocks whose lengths cycle through `blocks`.
std::vector<std::vector<double>> run(nam::DSP& model, const std::vector<std::vector<double>>& signal,
                                     const std::vector<int>& blocks)
{
  // All channels are taken to have the length of channel 0.
  const std::size_t frames = signal[0].size();
  std::vector<std::vector<double>> in(signal);
  std::vector<std::vector<double>> out(static_cast<std::size_t>(model._out_channels), std::vector<double>(frames));
  std::vector<double*> ip(in.size()), op(out.size());
  std::size_t pos = 0;
  for (std::size_t b = 0; pos < frames; ++b)
  {
    // Block lengths cycle, and the last block is clipped. For example, with {1, 7, 64, 3, 50} over
    // 300 frames, two full cycles reach 250, then 1 and 7 reach 258, and 64 is cut to 42.
    const int n = static_cast<int>(std::min<std::size_t>(blocks[b % blocks.size()], frames - pos));
    for (std::size_t c = 0; c < in.size(); ++c)
      ip[c] = in[c].data() + pos;
    for (std::size_t c = 0; c < out.size(); ++c)
      op[c] = out[c].data() + pos;
    model.process(ip.data(), op.data(), n);
    pos += static_cast<std::size_t>(n);
  }
  return out;
}
} // namespace

TEST(WaveNetRandomShapes, AnyBlockSplitGivesTheSameOutput)
{
  for (unsigned seed = 1; seed <= 60; ++seed)
  {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomModel m = random_model(seed);
    const auto weights = wavenet_test::random_weights(m.weight_count, seed + 1000, 0.4f);
    auto make = [&] {
      return std::make_unique<nam::wavenet::WaveNet>(m.in_channels, m.arrays, 1.0f, m.head.has_value(), m.head,
                                                     weights, nullptr, 48000.0);
    };
    auto whole = make();
    auto split = make();
    for (auto* model : {whole.get(), split.get()})
    {
      model->SetPrewarmOnReset(false);
      model->Reset(48000.0, 64);
    }
    std::vector<std::vector<double>> signal(static_cast<std::size_t>(m.in_channels));
    for (auto& channel : signal)
    {
      // The channel's index, taken from its address within signal, gives each channel its own
      // seed.
      const auto values = wavenet_test::random_weights(300, seed + 2000 + static_cast<unsigned>(&channel - &signal[0]));
      channel.assign(values.begin(), values.end());
    }
    const auto want = run(*whole, signal, {64});
    const auto got = run(*split, signal, {1, 7, 64, 3, 50});
    for (std::size_t c = 0; c < want.size(); ++c)
    {
      // The tolerance is relative to the largest output magnitude, with a floor of 1e-3. A model
      // whose output is near silent would otherwise pass trivially, which the next check rejects.
      double scale = 1e-3;
      for (double v : want[c])
        scale = std::max(scale, std::abs(v));
      EXPECT_GT(scale, 1e-3) << "a model whose output is silent shows nothing";
      for (std::size_t t = 0; t < want[c].size(); ++t)
        ASSERT_NEAR(got[c][t], want[c][t], 1e-5 * scale) << "channel " << c << ", frame " << t;
    }
  }
}
