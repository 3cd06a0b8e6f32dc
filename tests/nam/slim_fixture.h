#pragma once

// Slimmable WaveNet tests: layer arrays written as model-file JSON, and random weights generated
// block by block, so a test can cut the narrowed stream itself from the same random blocks.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace slim_test
{
inline const char* const kFilmSites[8] = {"conv_pre_film",         "conv_post_film",      "input_mixin_pre_film",
                                          "input_mixin_post_film", "activation_pre_film", "activation_post_film",
                                          "layer1x1_post_film",    "head1x1_post_film"};

struct Array
{
  int input_size = 1, condition_size = 1, channels = 4, bottleneck = 4, head_size = 1;
  std::vector<int> kernel_sizes{3, 2};
  std::vector<int> dilations{1, 2};
  std::string gating = "none";
  bool layer1x1 = true;
  bool head1x1 = false;
  int head1x1_out = 1;
  bool head_bias = false;
  int head_kernel_size = 1;
  int groups_input = 1, groups_input_mixin = 1, layer1x1_groups = 1, head1x1_groups = 1;
  // Per FiLM site (order of kFilmSites): 0 absent, 1 scale only, 2 scale and shift.
  int films[8] = {};
  int film_groups = 1;
  nlohmann::json slimmable; // null: the key is left out

  int gate_factor() const { return gating == "none" ? 1 : 2; }
  int head_inputs() const { return head1x1 ? head1x1_out : bottleneck; }

  nlohmann::json to_json() const
  {
    nlohmann::json j = {{"input_size", input_size},
                        {"condition_size", condition_size},
                        {"channels", channels},
                        {"bottleneck", bottleneck},
                        {"head", {{"out_channels", head_size}, {"kernel_size", head_kernel_size}, {"bias", head_bias}}},
                        {"kernel_sizes", kernel_sizes},
                        {"dilations", dilations},
                        {"activation", "Tanh"},
                        {"gating_mode", gating},
                        {"groups_input", groups_input},
                        {"groups_input_mixin", groups_input_mixin},
                        {"layer1x1", {{"active", layer1x1}, {"groups", layer1x1_groups}}},
                        {"head1x1", {{"active", head1x1}, {"out_channels", head1x1_out}, {"groups", head1x1_groups}}}};
    if (gating != "none")
      j["secondary_activation"] = "Sigmoid";
    for (int site = 0; site < 8; ++site)
      if (films[site] > 0)
        j[kFilmSites[site]] = {{"active", true}, {"shift", films[site] == 2}, {"groups", film_groups}};
    if (!slimmable.is_null())
      j["slimmable"] = slimmable;
    return j;
  }
};

inline nlohmann::json uniform(const std::vector<int>& allowed)
{
  return {{"method", "slice_channels_uniform"}, {"kwargs", {{"allowed_channels", allowed}}}};
}

inline nlohmann::json config(const std::vector<Array>& arrays, int in_channels = 1)
{
  nlohmann::json layers = nlohmann::json::array();
  for (const auto& a : arrays)
    layers.push_back(a.to_json());
  return {{"layers", layers}, {"head_scale", 1.0}, {"in_channels", in_channels}};
}

// Draws every block of the full stream at random and writes, next to it, the stream of the same
// model cut to `kept` channels per array: the first rows and columns of every block.
class WeightCutter
{
public:
  WeightCutter(unsigned seed) : _rng(seed) {}

  // Appends one block of `out` rows of `in` inputs of `taps` weights (then `out` biases); the kept
  // stream takes rows below kept_out and inputs below kept_in.
  void block(int in, int out, int taps, bool bias, int kept_in, int kept_out)
  {
    for (int row = 0; row < out; ++row)
      for (int input = 0; input < in; ++input)
        for (int tap = 0; tap < taps; ++tap)
          put(row < kept_out && input < kept_in);
    if (bias)
      for (int row = 0; row < out; ++row)
        put(row < kept_out);
  }

  // The whole model: `full` arrays narrowed to `kept` channels each, then the head scale.
  void model(const std::vector<Array>& full, const std::vector<int>& kept)
  {
    for (std::size_t m = 0; m < full.size(); ++m)
    {
      const Array& a = full[m];
      const int G = kept[m];
      const int H = a.layer1x1 ? std::max(1, G * a.bottleneck / a.channels) : G;
      const int I = m == 0 ? a.input_size : kept[m - 1];
      const int head = m + 1 < full.size() ? kept[m + 1] : a.head_size;
      const int cs = a.condition_size;
      const int g = a.gate_factor();
      const int h = a.head1x1_out;
      block(a.input_size, a.channels, 1, false, I, G);
      for (std::size_t layer = 0; layer < a.dilations.size(); ++layer)
      {
        block(a.channels, a.bottleneck * g, a.kernel_sizes[layer], true, G, H * g);
        block(cs, a.bottleneck * g, 1, false, cs, H * g);
        if (a.layer1x1)
          block(a.bottleneck, a.channels, 1, true, H, G);
        if (a.head1x1)
          block(a.bottleneck, h, 1, true, H, h);
        const int full_rows[8] = {a.channels, a.bottleneck * g, cs, a.bottleneck * g, a.bottleneck * g, a.bottleneck,
                                  a.channels, h};
        const int kept_rows[8] = {G, H * g, cs, H * g, H * g, H, G, h};
        for (int site = 0; site < 8; ++site)
          if (a.films[site] > 0)
            block(cs, full_rows[site] * a.films[site], 1, true, cs, kept_rows[site] * a.films[site]);
      }
      block(a.head_inputs(), a.head_size, 1, a.head_bias, a.head1x1 ? h : H, head);
    }
    put(true); // head scale
  }

  std::vector<float> full, kept;

private:
  void put(bool keep)
  {
    const float w = std::uniform_real_distribution<float>(-0.6f, 0.6f)(_rng);
    full.push_back(w);
    if (keep)
      kept.push_back(w);
  }
  std::mt19937 _rng;
};

inline std::vector<int> full_widths(const std::vector<Array>& arrays)
{
  std::vector<int> widths;
  for (const auto& a : arrays)
    widths.push_back(a.channels);
  return widths;
}

// Random weights for the full model.
inline std::vector<float> full_weights(const std::vector<Array>& arrays, unsigned seed)
{
  WeightCutter cutter(seed);
  cutter.model(arrays, full_widths(arrays));
  return cutter.full;
}

// The same arrays as a plain WaveNet of the kept widths, written directly.
inline std::vector<Array> narrowed(std::vector<Array> arrays, const std::vector<int>& kept)
{
  for (std::size_t m = 0; m < arrays.size(); ++m)
  {
    Array& a = arrays[m];
    a.bottleneck = a.layer1x1 ? std::max(1, kept[m] * a.bottleneck / a.channels) : kept[m];
    a.channels = kept[m];
    if (m > 0)
      a.input_size = kept[m - 1];
    if (m + 1 < arrays.size())
      a.head_size = kept[m + 1];
    a.slimmable = nullptr;
  }
  return arrays;
}
} // namespace slim_test
