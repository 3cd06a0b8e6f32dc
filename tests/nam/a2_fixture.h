/*
 * The pieces are meant to be used together: a2_config gives the model's shape as JSON,
 * random_weights writes a weight stream in exactly the order read_params takes it apart,
 * naive_reference computes the expected output from the parsed parameters, and test_signal feeds
 * both sides.
 */
#pragma once

// Shared by the fixed-shape WaveNet tests: the configuration as the embedded model files write it,
// weights of a realistic scale, and a naive reference of the model's function.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

namespace a2_test
{
// Kernel sizes per layer, index-aligned with kDilationsRef: three groups of seven kernel-6 layers
// at dilations 1 to 239, and two kernel-15 layers at dilations 1 and 13.
inline const int kKernels[23] = {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6};
inline const int kDilationsRef[23] = {1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239};

// Every layer uses LeakyReLU with slope 0.01, no gating and FiLM switched off; the head has 16
// taps and a bias.
inline nlohmann::json a2_config(int channels)
{
  using nlohmann::json;
  json film = {{"active", false}, {"shift", true}, {"groups", 1}};
  json layer = {{"input_size", 1},
                {"condition_size", 1},
                {"channels", channels},
                {"bottleneck", channels},
                {"kernel_sizes", json::array()},
                {"dilations", json::array()},
                {"activation", json::array()},
                {"gating_mode", json::array()},
                {"secondary_activation", json::array()},
                {"layer1x1", {{"active", true}, {"groups", 1}}},
                {"head1x1", {{"active", false}, {"out_channels", 1}, {"groups", 1}}},
                {"head", {{"out_channels", 1}, {"kernel_size", 16}, {"bias", true}}},
                {"groups_input", 1},
                {"groups_input_mixin", 1},
                {"slimmable", nullptr}};
  for (int i = 0; i < 23; ++i)
  {
    layer["kernel_sizes"].push_back(kKernels[i]);
    layer["dilations"].push_back(kDilationsRef[i]);
    layer["activation"].push_back({{"type", "LeakyReLU"}, {"negative_slope", 0.01}});
    layer["gating_mode"].push_back("none");
    layer["secondary_activation"].push_back(nullptr);
  }
  for (const char* key : {"conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                          "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film"})
    layer[key] = film;
  // All 23 layers sit in one entry of the layers array.
  return {{"layers", json::array({layer})}, {"head", nullptr}, {"head_scale", 0.02}, {"in_channels", 1}};
}

// The parameters of one model in the order of the weight stream, in double.
struct Params
{
  struct Layer
  {
    int kernel_size, dilation;
    std::vector<double> conv; // [out][in][tap]
    std::vector<double> bias, mixin, w1x1 /* [out][in] */, b1x1;
  };
  int m;
  std::vector<double> rechannel;
  std::vector<Layer> layers;
  std::vector<double> head; // [in][tap]
  double head_bias, head_scale;
};

// The weights must hold at least the whole stream; for m = 8 that is 8 + 23 layers + 16 * 8 + 2 =
// 12146 values.
inline Params read_params(int m, const std::vector<float>& weights)
{
  std::size_t pos = 0;
  // Takes the next count values in order and moves the cursor on past them.
  auto take = [&](std::size_t count) {
    std::vector<double> values(weights.begin() + pos, weights.begin() + pos + count);
    pos += count;
    return values;
  };
  Params p;
  p.m = m;
  p.rechannel = take(m);
  for (int i = 0; i < 23; ++i)
  {
    Params::Layer layer;
    layer.kernel_size = kKernels[i];
    layer.dilation = kDilationsRef[i];
    // m * m * k values per layer: 8 * 8 * 6 = 384 for a kernel-6 layer with 8 channels.
    layer.conv = take(static_cast<std::size_t>(m * m * kKernels[i]));
    layer.bias = take(m);
    layer.mixin = take(m);
    layer.w1x1 = take(m * m);
    layer.b1x1 = take(m);
    p.layers.push_back(layer);
  }
  p.head = take(16 * m);
  // Head bias and head scale are the last two values in the stream.
  p.head_bias = take(1)[0];
  p.head_scale = take(1)[0];
  return p;
}

// Uniform weights scaled like a trained model's, so 23 layers neither vanish nor explode.
inline std::vector<float> random_weights(int m, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<float> w;
  auto push = [&](std::size_t count, double scale) {
    std::uniform_real_distribution<double> d(-scale, scale);
    for (std::size_t i = 0; i < count; ++i)
      w.push_back(static_cast<float>(d(rng)));
  };
  push(m, 1.0);
  for (int i = 0; i < 23; ++i)
  {
    // The conv scale shrinks with the fan-in m * k: 1 / sqrt(48) is about 0.144 for 8 channels and
    // kernel 6.
    push(static_cast<std::size_t>(m * m * kKernels[i]), 1.0 / std::sqrt(m * kKernels[i]));
    push(m, 0.2);
    push(m, 1.0);
    push(m * m, 0.5 / std::sqrt(m));
    push(m, 0.1);
  }
  push(16 * m, 0.3);
  push(1, 0.1);
  push(1, 0.8);
  return w;
}

// The model's function written straight from its definition: whole signal, zero history before
// frame 0, double accumulation over single-precision inputs and weights.
inline std::vector<double> naive_reference(const Params& p, const std::vector<double>& input)
{
  const int m = p.m;
  const long frames = static_cast<long>(input.size());
  // The slope goes through float first so it equals the single-precision slope the model uses.
  const double slope = static_cast<double>(0.01f);
  std::vector<double> u(frames);
  for (long t = 0; t < frames; ++t)
    u[t] = static_cast<double>(static_cast<float>(input[t]));

  // x is the residual stream each layer reads and updates, h collects every layer's activation for
  // the head, and a holds the current layer's activations.
  std::vector<double> x(frames * m), h(frames * m, 0.0), a(frames * m);
  for (long t = 0; t < frames; ++t)
    for (int c = 0; c < m; ++c)
      x[t * m + c] = p.rechannel[c] * u[t];

  for (const auto& layer : p.layers)
  {
    const int k_size = layer.kernel_size;
    for (long t = 0; t < frames; ++t)
      for (int o = 0; o < m; ++o)
      {
        double z = layer.bias[o] + layer.mixin[o] * u[t];
        for (int k = 0; k < k_size; ++k)
        {
          // Tap k reads (k_size - 1 - k) * dilation frames back, so tap 0 is the oldest and the
          // last tap the current frame; kernel 6 at dilation 239 reaches 1195 frames back.
          const long src = t - static_cast<long>(k_size - 1 - k) * layer.dilation;
          // Frames before 0 count as zero history.
          if (src < 0)
            continue;
          for (int j = 0; j < m; ++j)
            z += layer.conv[(o * m + j) * k_size + k] * x[src * m + j];
        }
        a[t * m + o] = z >= 0.0 ? z : slope * z;
      }
    // A second pass, because updating x during the first would let later frames read residuals
    // this layer already changed.
    for (long t = 0; t < frames; ++t)
      for (int o = 0; o < m; ++o)
      {
        // The head sees the activation itself; the residual stream gets it after the 1x1 mix and
        // bias.
        h[t * m + o] += a[t * m + o];
        double r = layer.b1x1[o];
        for (int j = 0; j < m; ++j)
          r += layer.w1x1[o * m + j] * a[t * m + j];
        x[t * m + o] += r;
      }
  }

  std::vector<double> y(frames);
  for (long t = 0; t < frames; ++t)
  {
    double sum = p.head_bias;
    for (int l = 0; l < 16; ++l)
    {
      // Head tap l reads 15 - l frames back, so l = 0 is the oldest.
      const long src = t - 15 + l;
      if (src < 0)
        continue;
      for (int c = 0; c < m; ++c)
        sum += p.head[c * 16 + l] * h[src * m + c];
    }
    // The scale multiplies the sum with the bias already in it.
    y[t] = sum * p.head_scale;
  }
  return y;
}

// A test signal with level changes, both polarities and a silent stretch.
inline std::vector<double> test_signal(long frames, unsigned seed)
{
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.1);
  std::vector<double> s(frames);
  for (long t = 0; t < frames; ++t)
  {
    // 700-frame segments cycle through levels 0.2, 0.5 and 0.8 by segment index modulo 3, and
    // every fourth segment (index modulo 4 equal to 3) is silent.
    const double envelope = (t / 700) % 4 == 3 ? 0.0 : 0.2 + 0.6 * ((t / 700) % 3) / 2.0;
    s[t] = envelope * (std::sin(0.013 * t) + 0.5 * std::sin(0.31 * t) + noise(rng));
  }
  return s;
}
} // namespace a2_test
