/*
 * Builds a FIR filter model from a file's weights and runs it on one of two engines, chosen at
 * construction and again in SetMaxBufferSize. Each process call appends the block to the input
 * histories, computes every frame from them and only then advances the offset. A parser registered
 * under "Linear" reads the config.
 */
#include "nam/linear.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "nam/json_number.h"
#include "nam/limits.h"

namespace nam
{
namespace
{
// Checked before the histories are sized from the receptive field: every tap costs a weight.
int matching_receptive_field(int receptive_field, bool bias, const std::vector<float>& weights)
{
  // Computed in 64 bits so a receptive_field near the int limit plus the bias cannot overflow; 3
  // taps with a bias need exactly 4 weights.
  if (receptive_field < 0
      || static_cast<std::int64_t>(weights.size()) != std::int64_t{receptive_field} + (bias ? 1 : 0))
    throw std::runtime_error("Params vector does not match expected size based on architecture parameters");
  return receptive_field;
}
} // namespace

Linear::Linear(int in_channels, int out_channels, int receptive_field, bool bias, const std::vector<float>& weights,
               linear::LinearImplementation implementation, double expected_sample_rate)
: Buffer(in_channels, out_channels, matching_receptive_field(receptive_field, bias, weights), expected_sample_rate)
, _implementation(implementation)
{
  // The first receptive_field weights are the taps; the FFT state and its direct partition are
  // built from this file-order copy.
  _raw_weights.assign(weights.begin(), weights.begin() + receptive_field);
  _weight = Eigen::Map<const Eigen::VectorXf>(_raw_weights.data(), receptive_field).reverse();
  _bias = bias ? weights[static_cast<std::size_t>(receptive_field)] : 0.0f;
  select_engine();
}

void Linear::SetMaxBufferSize(int maxBufferSize)
{
  DSP::SetMaxBufferSize(maxBufferSize);
  _reserve_buffers_(maxBufferSize);
  select_engine();
}

void Linear::select_engine()
{
  // Auto switches at 257 taps: with 256-tap partitions that is the first length whose tail holds a
  // partition ((257 - 1) / 256 = 1). A forced FFT on a shorter filter has no partitions, and the
  // direct head covers every tap.
  const bool fft = _implementation == linear::LinearImplementation::PartitionedFFT
                   || (_implementation == linear::LinearImplementation::Auto && _receptive_field >= 257);
  if (fft)
  {
    _engine = linear::LinearImplementation::PartitionedFFT;
    _configure_fft_state();
  }
  else
  {
    _engine = linear::LinearImplementation::Direct;
    _fft_state.reset();
  }
}

void Linear::_configure_fft_state()
{
  _fft_state.reset();
  _fft_state = std::make_unique<LinearFFTState>(_raw_weights, std::min(_in_channels, _out_channels));
  const int direct = _fft_state->direct_taps;
  // For 1000 taps the head is the first 256 taps, and three partitions of 256, 256 and 232 taps
  // form the tail.
  _fft_direct_weight = Eigen::Map<const Eigen::VectorXf>(_raw_weights.data(), direct).reverse();
}

void Linear::process(double** input, double** output, int num_frames)
{
  if (num_frames <= 0)
    return;
  _update_buffers_(input, num_frames);
  // position indexes the block's first frame in each input history.
  const std::int64_t position = _input_buffer_offset;
  if (_engine == linear::LinearImplementation::PartitionedFFT)
    process_fft(output, num_frames, position);
  else
    process_direct(output, num_frames, position);
  _input_buffer_offset += num_frames;
}

void Linear::process_direct(double** output, int num_frames, std::int64_t position)
{
  const int shared = std::min(_in_channels, _out_channels);
  const long taps = _weight.size();
  for (int c = 0; c < shared; ++c)
  {
    // The window of frame t ends at the frame itself: position + t - taps + 1 .. position + t.
    const float* window = _input_buffers[static_cast<std::size_t>(c)].data() + position - taps + 1;
    for (int t = 0; t < num_frames; ++t)
      output[c][t] = _bias + _weight.dot(Eigen::Map<const Eigen::VectorXf>(window + t, taps));
  }
  // Output channels with no matching input stay silent; input channels beyond out_channels are
  // ignored.
  for (int c = shared; c < _out_channels; ++c)
    std::fill(output[c], output[c] + std::max(num_frames, 0), 0.0);
}

void Linear::process_fft(double** output, int num_frames, std::int64_t position)
{
  LinearFFTState& state = *_fft_state;
  const int shared = std::min(_in_channels, _out_channels);
  const long direct = _fft_direct_weight.size();
  // Frames run outside channels because sample_index is shared by all channels and advances once
  // per frame.
  for (int t = 0; t < num_frames; ++t)
  {
    for (int c = 0; c < shared; ++c)
    {
      auto& channel = state.channel_states[static_cast<std::size_t>(c)];
      const float* history = _input_buffers[static_cast<std::size_t>(c)].data() + position + t;
      // The tail is taken before the sample is pushed: a block completed by this sample adds into
      // the ring from the next frame on, never into the entry just read.
      const float tail = state.take_tail(channel);
      const float head = _fft_direct_weight.dot(Eigen::Map<const Eigen::VectorXf>(history - direct + 1, direct));
      output[c][t] = tail + (_bias + head);
      state.push_input(channel, *history);
    }
    for (int c = shared; c < _out_channels; ++c)
      output[c][t] = 0.0;
    ++state.sample_index;
  }
}

namespace linear
{
namespace
{
const ConfigParserHelper registration("Linear", create_config);

// Matching ignores ASCII case, so "FFT" selects PartitionedFFT; an unknown name is reported as
// written.
LinearImplementation implementation_named(const std::string& written)
{
  std::string name = written;
  for (char& byte : name)
    if (byte >= 'A' && byte <= 'Z')
      byte = static_cast<char>(byte - 'A' + 'a');
  if (name == "auto")
    return LinearImplementation::Auto;
  if (name == "direct" || name == "legacy" || name == "old")
    return LinearImplementation::Direct;
  if (name == "partitioned_fft" || name == "partitioned-fft" || name == "fft")
    return LinearImplementation::PartitionedFFT;
  throw std::runtime_error("Unsupported Linear implementation: " + written);
}
} // namespace

std::unique_ptr<DSP> LinearConfig::create(std::vector<float> weights, double expected_sample_rate)
{
  return std::make_unique<Linear>(in_channels, out_channels, receptive_field, bias, weights, implementation,
                                  expected_sample_rate);
}

std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double)
{
  auto parsed = std::make_unique<LinearConfig>();
  // A negative receptive_field passes this cap and is refused when the model is built, by
  // matching_receptive_field.
  parsed->receptive_field = limits::checked("Linear: receptive_field", json_int(config.at("receptive_field")),
                                            limits::kMaxReceptiveField);
  // bias is required; get<bool> throws the library's type error for a non-boolean.
  parsed->bias = config.at("bias").get<bool>();
  parsed->in_channels = json_int_or(config, "in_channels", 1);
  parsed->out_channels = json_int_or(config, "out_channels", 1);
  const auto implementation = config.find("implementation");
  if (implementation != config.end())
    parsed->implementation = implementation_named(implementation->get<std::string>());
  return parsed;
}
} // namespace linear
} // namespace nam
