#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace nam
{
// The largest sizes a model file may ask for. Every bound lies far above any model this runtime
// is meant to run; they exist so that a corrupt or hostile file is refused with a clear error
// before it asks for absurd memory or time, or overflows an int.
namespace limits
{
// Any channel count, width, bottleneck, hidden size, condition size, head size or group count.
inline constexpr std::int64_t kMaxChannels = 4096;
// Taps of one convolution kernel.
inline constexpr std::int64_t kMaxKernelSize = 4096;
// Layers of one layer array or LSTM, layer arrays of one WaveNet, stages of one head.
inline constexpr std::int64_t kMaxLayers = 4096;
// Frames of history one model keeps or prewarms over (a dilation, a receptive field): 2^20,
// over 20 seconds at 48 kHz.
inline constexpr std::int64_t kMaxReceptiveField = std::int64_t{1} << 20;
// Floats in one matrix or history a model allocates, and in all of a WaveNet's weight matrices:
// 2^25, 128 MB.
inline constexpr std::int64_t kMaxElements = std::int64_t{1} << 25;

[[noreturn]] inline void refuse(const std::string& key, std::int64_t value, std::int64_t limit)
{
  throw std::runtime_error(key + " (" + std::to_string(value) + ") exceeds the limit of " + std::to_string(limit));
}

// Returns value once it is known not to exceed limit (negative values are left to the caller).
inline int checked(const std::string& key, int value, std::int64_t limit)
{
  if (value > limit)
    refuse(key, value, limit);
  return value;
}

// 2 * value, for the widths a gate or a shift doubles; refused where the int would overflow.
inline int doubled(const std::string& key, int value)
{
  const std::int64_t twice = 2 * std::int64_t{value};
  if (twice > std::numeric_limits<int>::max() || twice < std::numeric_limits<int>::min())
    throw std::runtime_error(key + " (" + std::to_string(value) + ") is out of range when doubled");
  return static_cast<int>(twice);
}

// rows * columns in 64 bits, refused past kMaxElements; negative sizes count as none.
inline std::int64_t checked_elements(const std::string& what, std::int64_t rows, std::int64_t columns)
{
  if (rows <= 0 || columns <= 0)
    return 0;
  if (rows > kMaxElements || columns > kMaxElements || rows * columns > kMaxElements)
    throw std::runtime_error(what + " needs " + std::to_string(rows) + " x " + std::to_string(columns)
                             + " values, more than the limit of " + std::to_string(kMaxElements));
  return rows * columns;
}
} // namespace limits
} // namespace nam
