#pragma once

#include <stdexcept>
#include <string>

namespace nam
{
// The layers size their buffers once; a block that does not fit, or an input of the wrong height,
// would make them read or write outside those buffers, so they refuse it instead.
inline void check_block(const char* layer, long input_rows, long expected_rows, long input_cols, int num_frames,
                        int max_frames)
{
  if (num_frames < 0 || num_frames > max_frames)
    throw std::invalid_argument(std::string(layer) + ": block of " + std::to_string(num_frames)
                                + " frames does not fit the " + std::to_string(max_frames) + " it was sized for");
  if (input_rows != expected_rows)
    throw std::invalid_argument(std::string(layer) + ": input has " + std::to_string(input_rows)
                                + " channels, expected " + std::to_string(expected_rows));
  if (input_cols < num_frames)
    throw std::invalid_argument(std::string(layer) + ": input has " + std::to_string(input_cols)
                                + " frames, fewer than the " + std::to_string(num_frames) + " asked for");
}

// Shared by the convolutions: a group count must split both channel counts evenly.
inline void check_groups(int in_channels, int out_channels, int groups)
{
  if (in_channels < 0 || out_channels < 0)
    throw std::runtime_error("channel counts (" + std::to_string(in_channels) + ", " + std::to_string(out_channels)
                             + ") must not be negative");
  if (groups < 1)
    throw std::runtime_error("numGroups (" + std::to_string(groups) + ") must be at least 1");
  if (in_channels % groups != 0)
    throw std::runtime_error("in_channels (" + std::to_string(in_channels) + ") must be divisible by numGroups ("
                             + std::to_string(groups) + ")");
  if (out_channels % groups != 0)
    throw std::runtime_error("out_channels (" + std::to_string(out_channels) + ") must be divisible by numGroups ("
                             + std::to_string(groups) + ")");
}
} // namespace nam
