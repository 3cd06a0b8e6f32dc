#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "nam/dsp.h"
#include "processor/resampling/ResamplingContainer.h"

// Runs the model the boost value selects on the mono block, switches models at block boundaries
// and crossfades old to new over 0.2 s through a gentle low-pass. An empty slot passes the input
// through. Away from 48 kHz each model runs inside its own resampling container.
class BoostModelEngine
{
public:
  using Resampler = dsp::ResamplingContainer<double, 1, 12>;

  // Longest run of frames a model is handed (and reset for), whatever the host's rate and block:
  // a model's memory grows with its block, and its output does not depend on how a stream is cut.
  static constexpr int kMaxModelBlock = 768;

  void setModels(const std::vector<std::shared_ptr<nam::DSP>>& bank, float boost);
  int slotForBoost(float boost) const;
  void prepare(double hostRate, int bufferSize, int blockSize);
  int getLatencySamples() const;
  void process(double* input, double* output, int n);
  void runModel(const std::shared_ptr<nam::DSP>& model, Resampler& container, double* input, double* output, int n);

  int numModels = 1;
  int crossfadeLength = 9600;
  int crossfadePos = 0;
  bool crossfading = false;
  float smoothB0 = 0.0f, smoothB1 = 0.0f, smoothA1 = 0.0f;
  float smoothX1 = 0.0f, smoothY1 = 0.0f;
  std::vector<std::shared_ptr<nam::DSP>> models;
  std::shared_ptr<nam::DSP> activeModel;
  std::shared_ptr<nam::DSP> previousModel;
  // Written by any thread that changes "boost"; read once per block by the audio thread. A switch
  // one block late is harmless, so relaxed ordering suffices.
  std::atomic<int> targetModelIndex{0};
  int currentModelIndex = 0;
  // The model being faded out keeps the container that holds its stream; the one faded in takes
  // the other, brought to the same point, so neither hears a splice of stale audio.
  std::array<Resampler, 2> resamplers{Resampler{48000.0}, Resampler{48000.0}};
  int activeResamplerIndex = 0;
  Resampler& activeResampler() { return resamplers[static_cast<size_t>(activeResamplerIndex)]; }
  Resampler& previousResampler() { return resamplers[static_cast<size_t>(1 - activeResamplerIndex)]; }
  std::vector<double> crossfadeScratch;
  double hostSampleRate = 48000.0;
  double modelSampleRate = 48000.0;

  static int slotForBoost(float boost, int slots);

private:
  void dropCrossfade();
  void startCrossfade();
  void crossfade(double* input, double* output, int n);

  // Host samples per model or container call: no longer than the prepared block (nor than one
  // container call), so a model never sees more frames than it was reset for, even when a host
  // block is longer than it announced.
  int pieceLength = 8192;
  // Frames per model call inside a container.
  int modelBlock = kMaxModelBlock;
  // The engine's last output sample: where a crossfade's low-pass starts, so it continues the
  // signal instead of rising from silence.
  float lastOutput = 0.0f;
};
