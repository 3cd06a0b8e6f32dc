/*
 * Supplies the model base's defaults and a per-channel float history of the input. DSP checks
 * channel counts, runs silence for prewarm and passes audio through by default. Reset records the
 * host rate, sizes the buffers and may then prewarm; that order matters because prewarm processes
 * blocks of the prepared size. Buffer starts its write offset at the receptive field, so the
 * frames before it read as silence. _update_buffers_ grows the history if needed, rewinds when the
 * block would not fit, and writes the block as floats at the offset.
 */
#include "nam/dsp.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "nam/limits.h"

namespace nam
{
namespace
{
// Checked before any history is allocated, so a hostile size is refused instead of exhausting memory.
std::size_t history_size(int in_channels, int receptive_field)
{
  if (receptive_field < 0)
    throw std::runtime_error("receptive_field (" + std::to_string(receptive_field) + ") must not be negative");
  // The history holds 32 receptive fields per channel: a field of 8 gives 256 floats.
  const std::int64_t per_channel = 32 * static_cast<std::int64_t>(receptive_field);
  limits::checked_elements("receptive_field history", in_channels, per_channel);
  return static_cast<std::size_t>(per_channel);
}
} // namespace

DSP::DSP(int in_channels, int out_channels, double expected_sample_rate)
: _expected_sample_rate(expected_sample_rate)
, _in_channels(in_channels)
, _out_channels(out_channels)
{
  if (in_channels < 1 || out_channels < 1)
    throw std::runtime_error("Channel counts must be positive");
  limits::checked("in_channels", in_channels, limits::kMaxChannels);
  limits::checked("out_channels", out_channels, limits::kMaxChannels);
}

void DSP::prewarm()
{
  if (_max_buffer_size == 0)
    SetMaxBufferSize(4096);
  const int samples = GetPrewarmSamples();
  if (samples == 0)
    return;

  // Blocks are the prepared size; only a size below 2 falls back to single frames.
  const int frames = _max_buffer_size >= 2 ? _max_buffer_size : 1;
  std::vector<std::vector<double>> inputs(_in_channels, std::vector<double>(frames, 0.0));
  std::vector<std::vector<double>> outputs(_out_channels, std::vector<double>(frames, 0.0));
  std::vector<double*> inputPtrs, outputPtrs;
  for (auto& c : inputs)
    inputPtrs.push_back(c.data());
  for (auto& c : outputs)
    outputPtrs.push_back(c.data());

  // Whole blocks only: the model never sees a partial block of silence.
  for (std::int64_t processed = 0; processed < samples; processed += frames)
    process(inputPtrs.data(), outputPtrs.data(), frames);
}

void DSP::process(double** input, double** output, int num_frames)
{
  if (num_frames < 1)
    return;
  const int shared = std::min(_in_channels, _out_channels);
  for (int c = 0; c < shared; ++c)
    if (output[c] != input[c])
      std::copy(input[c], input[c] + num_frames, output[c]);
  for (int c = _in_channels; c < _out_channels; ++c)
    std::fill(output[c], output[c] + num_frames, 0.0);
}

void DSP::Reset(double sampleRate, int maxBufferSize)
{
  _external_sample_rate = sampleRate;
  _has_external_sample_rate = true;
  SetMaxBufferSize(maxBufferSize);
  if (_prewarm_on_reset)
    prewarm();
}

Buffer::Buffer(int in_channels, int out_channels, int receptive_field, double expected_sample_rate)
: DSP(in_channels, out_channels, expected_sample_rate)
, _receptive_field(receptive_field)
, _input_buffer_offset(receptive_field)
, _input_buffers(in_channels, std::vector<float>(history_size(in_channels, receptive_field), 0.0f))
, _output_buffers(out_channels)
{
}

void Buffer::_reserve_buffers_(int num_frames)
{
  // Grows to the next power of two at or above 32 blocks plus the receptive field: blocks of 100
  // with a field of 8 need 3208, so 4096.
  const std::int64_t need = 32 * static_cast<std::int64_t>(num_frames) + _receptive_field;
  for (auto& history : _input_buffers)
  {
    if (static_cast<std::int64_t>(history.size()) >= need)
      continue;
    std::int64_t size = 2;
    while (size < need)
      size *= 2;
    // The retained input is dropped: the model continues as after silence.
    history.assign(static_cast<std::size_t>(size), 0.0f);
  }
  for (auto& out : _output_buffers)
    out.reserve(static_cast<std::size_t>(std::max(num_frames, 0)));
}

void Buffer::_update_buffers_(double** input, int num_frames)
{
  _reserve_buffers_(num_frames);

  // Rewinding when the block would run past the end keeps the retained frames just before the new
  // offset.
  if (!_input_buffers.empty()
      && static_cast<std::int64_t>(_input_buffers[0].size()) < _input_buffer_offset + num_frames)
    _rewind_buffers_();

  for (std::size_t c = 0; c < _input_buffers.size(); ++c)
    for (int j = 0; j < num_frames; ++j)
      _input_buffers[c][static_cast<std::size_t>(_input_buffer_offset + j)] = static_cast<float>(input[c][j]);

  for (auto& out : _output_buffers)
    out.assign(static_cast<std::size_t>(std::max(num_frames, 0)), 0.0f);
}

void Buffer::_rewind_buffers_()
{
  if (!_input_buffers.empty() && _receptive_field > 0)
  {
    for (auto& history : _input_buffers)
    {
      // Source lies at or after the destination, so a front-to-back copy is safe.
      auto src = history.begin() + (_input_buffer_offset - _receptive_field);
      // Moves the receptive_field frames before the offset to the front, so the next block still
      // reads them as its past.
      std::copy(src, src + _receptive_field, history.begin());
    }
  }
  _input_buffer_offset = _receptive_field;
}
} // namespace nam
