/*
 * Prepares and runs the tail of a long FIR filter. The constructor splits the taps after the
 * direct head into partitions, stores their spectra, gives each channel zeroed buffers and builds
 * the transform's tables. Per frame the caller takes the tail from the ring, then pushes the new
 * sample; each full block is added into the ring.
 */
#include "nam/linear_fft.h"

#include <algorithm>

namespace nam
{
LinearFFTState::LinearFFTState(const std::vector<float>& taps, int channels)
{
  const int receptive_field = static_cast<int>(taps.size());
  partition_size = partition_size_for(receptive_field);
  const int m = partition_size;
  fft_size = 2 * m;
  direct_taps = std::min(m, receptive_field);
  // For 1000 taps: m is 256, fft_size 512 and direct_taps 256, and (1000 - 1) / 256 = 3 partitions
  // cover taps 256..999. With 256 taps or fewer there are no partitions.
  num_partitions = m < receptive_field ? (receptive_field - 1) / m : 0;
  // A block writes 2m - 1 frames ahead of its last sample, well inside a ring of 4m.
  ring_size = 4 * m;

  std::vector<float> padded(static_cast<std::size_t>(fft_size));
  filter_spectra.assign(static_cast<std::size_t>(num_partitions), Spectrum(static_cast<std::size_t>(fft_size)));
  for (int j = 0; j < num_partitions; ++j)
  {
    const int first = direct_taps + j * m;
    const int count = std::min(m, receptive_field - first);
    std::fill(padded.begin(), padded.end(), 0.0f);
    // The last partition may be short (232 taps from tap 768 for 1000 taps). Zero padding to 2m
    // keeps the circular product free of wrap-around.
    std::copy(taps.begin() + first, taps.begin() + first + count, padded.begin());
    transform.fwd(filter_spectra[static_cast<std::size_t>(j)].data(), padded.data(), fft_size);
  }

  ChannelState fresh;
  fresh.input_block.assign(static_cast<std::size_t>(fft_size), 0.0f);
  fresh.input_spectra.assign(static_cast<std::size_t>(num_partitions), Spectrum(static_cast<std::size_t>(fft_size)));
  fresh.output_ring.assign(static_cast<std::size_t>(ring_size), 0.0f);
  channel_states.assign(static_cast<std::size_t>(channels), fresh);
  accumulator.assign(static_cast<std::size_t>(fft_size), {});
  time_scratch.assign(static_cast<std::size_t>(fft_size), 0.0f);

  if (num_partitions > 0)
  {
    // The transform builds its tables for a size on first use: do that here, not on the audio thread.
    std::fill(padded.begin(), padded.end(), 0.0f);
    transform.fwd(accumulator.data(), padded.data(), fft_size);
    transform.inv(time_scratch.data(), accumulator.data(), fft_size);
  }
}

int LinearFFTState::partition_size_for(int receptive_field)
{
  if (receptive_field <= 2048)
    return 256;
  return receptive_field <= 8192 ? 512 : 1024;
}

float LinearFFTState::take_tail(ChannelState& channel)
{
  float& entry = channel.output_ring[static_cast<std::size_t>(sample_index % ring_size)];
  const float tail = entry;
  entry = 0.0f;
  return tail;
}

void LinearFFTState::push_input(ChannelState& channel, float sample)
{
  if (num_partitions == 0)
    return;
  channel.input_block[static_cast<std::size_t>(channel.fill++)] = sample;
  if (channel.fill == partition_size)
    convolve_block(channel);
}

void LinearFFTState::convolve_block(ChannelState& channel)
{
  const int m = partition_size;
  const int n = fft_size;
  transform.fwd(channel.input_spectra[static_cast<std::size_t>(channel.slot)].data(), channel.input_block.data(), n);

  // The real inverse reads bins 0 .. n/2 only; the others are the mirror of those.
  const int bins = n / 2 + 1;
  std::fill(accumulator.begin(), accumulator.end(), std::complex<float>{});
  for (int j = 0; j < num_partitions; ++j)
  {
    // Partition j pairs with the block j steps older than the newest: with three partitions and
    // slot 0, it reads blocks 0, 2 and 1. Slots not yet filled still hold zero spectra and add
    // nothing.
    const int block = (channel.slot - j + num_partitions) % num_partitions;
    const auto* filter = filter_spectra[static_cast<std::size_t>(j)].data();
    const auto* input = channel.input_spectra[static_cast<std::size_t>(block)].data();
    for (int k = 0; k < bins; ++k)
      accumulator[static_cast<std::size_t>(k)] += filter[k] * input[k];
  }
  transform.inv(time_scratch.data(), accumulator.data(), n);

  // The last sample of the circular result is always zero and is not used.
  const std::int64_t first = sample_index + direct_taps - m + 1;
  for (int k = 0; k < n - 1; ++k)
    channel.output_ring[static_cast<std::size_t>((first + k) % ring_size)] += time_scratch[static_cast<std::size_t>(k)];

  // Only the first half ever receives samples; the second stays zero as padding.
  std::fill(channel.input_block.begin(), channel.input_block.begin() + m, 0.0f);
  channel.fill = 0;
  channel.slot = (channel.slot + 1) % num_partitions;
}
} // namespace nam
