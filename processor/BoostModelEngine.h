#pragma once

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
  void setModels(const std::vector<std::shared_ptr<nam::DSP>>& bank, float boost);
  int slotForBoost(float boost) const;
  void prepare(double hostRate, int bufferSize, int blockSize);
  int getLatencySamples() const;
  void process(double* input, double* output, int n);
  using Resampler = dsp::ResamplingContainer<double, 1, 12>;
  void runModel(const std::shared_ptr<nam::DSP>& model, Resampler& container, double* input, double* output, int n);

  // Written by any thread that changes "boost"; read once per block by the audio thread. A switch
  // one block late is harmless, so relaxed ordering suffices.
  std::atomic<int> targetModelIndex{0};

  int numModels = 1;
  int crossfadeLength = 9600;
  int crossfadePos = 0;
  bool crossfading = false;
  float smoothB0 = 0.0f, smoothB1 = 0.0f, smoothA1 = 0.0f;
  float smoothX1 = 0.0f, smoothY1 = 0.0f;
  std::vector<std::shared_ptr<nam::DSP>> models;
  std::shared_ptr<nam::DSP> activeModel;
  std::shared_ptr<nam::DSP> previousModel;
  int currentModelIndex = 0;
  Resampler activeResampler{48000.0};
  Resampler previousResampler{48000.0};
  std::vector<double> crossfadeScratch;
  double hostSampleRate = 48000.0;
  double modelSampleRate = 48000.0;

  static int slotForBoost(float boost, int slots);

private:
  void dropCrossfade();

  // Host samples per model call: no longer than the prepared block (nor than one container
  // call), so a model never sees more frames than it was reset for, even when a host block is
  // longer than it announced.
  int pieceLength = 8192;
};
