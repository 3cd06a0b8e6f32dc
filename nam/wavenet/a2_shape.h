#pragma once

#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace nam::wavenet::a2_fast
{
constexpr int kLayerCount = 23;

// The one WaveNet layout the fast path serves: a single array of 23 dilated layers.
inline constexpr std::array<std::int32_t, kLayerCount> kKernelSizes{
  6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6};
inline constexpr std::array<std::int32_t, kLayerCount> kDilations{
  1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239};

// True when a WaveNet "config" object has the fixed shape; then stores its channel count (3 or 8)
// through `channels` when that is not null. The JSON library's type errors pass through.
bool is_a2_shape(const nlohmann::json& config, int* channels);
} // namespace nam::wavenet::a2_fast
