#pragma once

#include <cstdint>
#include <vector>

namespace nam
{
// A model that processes blocks of double audio with fixed channel counts. Every operation has a
// working default so an architecture overrides only what it needs. Prepare with Reset before the
// first process: architectures size (and clear) their buffers in SetMaxBufferSize.
class DSP
{
public:
  DSP(int in_channels, int out_channels, double expected_sample_rate);
  virtual ~DSP() = default;

  // Runs silence through the model until it has seen GetPrewarmSamples() samples, in whole blocks.
  virtual void prewarm();
  // Default: copies the first min(in, out) channels and zeroes the remaining outputs.
  virtual void process(double** input, double** output, int num_frames);
  virtual int GetPrewarmSamples() { return 0; }
  virtual void Reset(double sampleRate, int maxBufferSize);
  virtual void SetPrewarmOnReset(bool prewarm) { _prewarm_on_reset = prewarm; }
  virtual void SetMaxBufferSize(int maxBufferSize) { _max_buffer_size = maxBufferSize; }

  // Written only by the loader, each together with its flag.
  bool _has_loudness = false;
  double _loudness = 0.0;
  double _expected_sample_rate;
  bool _has_external_sample_rate = false;
  double _external_sample_rate = -1.0;
  int _max_buffer_size = 0;
  bool _prewarm_on_reset = true;
  int _in_channels;
  int _out_channels;
  bool _has_input_level = false;
  float _input_level = 0.0f;
  bool _has_output_level = false;
  float _output_level = 0.0f;
};

// A model that works on an explicit per-channel float history of its input. Subclasses call
// _update_buffers_ first in process, read the block at _input_buffer_offset with the receptive
// field before it, and advance the offset by num_frames at the end.
class Buffer : public DSP
{
public:
  Buffer(int in_channels, int out_channels, int receptive_field, double expected_sample_rate);

  virtual void _update_buffers_(double** input, int num_frames);
  virtual void _rewind_buffers_();
  // Makes room for blocks of up to num_frames so that they allocate nothing later. A history that
  // has to grow restarts from silence.
  void _reserve_buffers_(int num_frames);

  int _receptive_field;
  std::int64_t _input_buffer_offset;
  std::vector<std::vector<float>> _input_buffers;
  std::vector<std::vector<float>> _output_buffers;
};
} // namespace nam
