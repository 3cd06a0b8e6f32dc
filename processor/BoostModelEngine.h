#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "nam/dsp.h"

// Runs the model the boost value selects on the mono block, switches models at block boundaries
// and crossfades old to new over 0.2 s through a gentle low-pass. An empty slot passes the input
// through.
class BoostModelEngine
{
public:
  void setModels(const std::vector<std::shared_ptr<nam::DSP>>& bank, float boost);
  int slotForBoost(float boost) const;
  void prepare(double hostRate, int bufferSize, int blockSize);
  int getLatencySamples() const;
  void process(double* input, double* output, int n);
  void runModel(const std::shared_ptr<nam::DSP>& model, double* input, double* output, int n);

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
  std::vector<double> crossfadeScratch;
  double hostSampleRate = 48000.0;
  double modelSampleRate = 48000.0;
  // The block size every model was last Reset with; no model call is longer.
  int modelBlockSize = 0;

  static int slotForBoost(float boost, int slots);

private:
  void dropCrossfade();
};
