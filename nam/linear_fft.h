#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include <unsupported/Eigen/FFT>

namespace nam
{
// The tail of a long FIR filter, applied by uniformly partitioned overlap-add convolution in the
// frequency domain. The first partition_size taps stay with the caller, who applies them directly:
// each block of input then reaches the output ring exactly where those taps end, so the tail adds
// no latency. Everything is sized here; processing allocates nothing.
struct LinearFFTState
{
  using Spectrum = std::vector<std::complex<float>>;

  struct ChannelState
  {
    std::vector<float> input_block;
    // Spectra of the last num_partitions complete blocks; slot receives the next one.
    std::vector<Spectrum> input_spectra;
    // Future tail output, indexed by frame number modulo ring_size.
    std::vector<float> output_ring;
    int fill = 0;
    int slot = 0;
  };

  // taps in file order (tap 0 multiplies the current sample); one channel state per channel.
  LinearFFTState(const std::vector<float>& taps, int channels);

  // 256 up to 2048 taps, 512 up to 8192, 1024 beyond: few partitions for every length.
  static int partition_size_for(int receptive_field);

  // The tail's contribution to the current frame of one channel; its ring entry is then free.
  float take_tail(ChannelState& channel);
  // Collects one input sample; a complete block is convolved into the channel's ring.
  void push_input(ChannelState& channel, float sample);

  Eigen::FFT<float> transform;
  int partition_size;
  int fft_size;
  int direct_taps;
  int num_partitions;
  int ring_size;
  std::int64_t sample_index = 0;
  std::vector<Spectrum> filter_spectra;
  std::vector<ChannelState> channel_states;
  Spectrum accumulator;
  std::vector<float> time_scratch;

private:
  void convolve_block(ChannelState& channel);
};
} // namespace nam
