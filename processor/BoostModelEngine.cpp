#include "processor/BoostModelEngine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

int BoostModelEngine::slotForBoost(float boost, int slots)
{
  // NaN (which clamp passes through) reads as 0 rather than reaching the int conversion.
  const float amount = boost >= 0.0f ? std::min(boost * 0.01f, 1.0f) : 0.0f;
  // The small offset puts exact boundaries (50 x 0.18 = 9) in the upper slot despite rounding.
  const float slot = std::floor(static_cast<float>(slots - 1) * amount + 0.0001f);
  return std::clamp(static_cast<int>(slot), 0, std::max(slots - 1, 0));
}

int BoostModelEngine::slotForBoost(float boost) const
{
  return slotForBoost(boost, numModels);
}

void BoostModelEngine::setModels(const std::vector<std::shared_ptr<nam::DSP>>& bank, float boost)
{
  models = bank;
  numModels = static_cast<int>(models.size());
  modelSampleRate = 48000.0;
  const int slot = slotForBoost(boost);
  targetModelIndex.store(slot, std::memory_order_relaxed);
  currentModelIndex = slot;
  activeModel = (numModels >= 1 && slot < numModels) ? models[static_cast<size_t>(slot)] : nullptr;
  previousModel = activeModel;
  crossfadePos = 0;
  crossfading = false;
  smoothX1 = smoothY1 = 0.0f;
}

void BoostModelEngine::prepare(double hostRate, int bufferSize, int blockSize)
{
  try
  {
    for (auto& container : resamplers)
      container.Reset(hostRate, bufferSize);
  }
  catch (const std::invalid_argument&)
  {
    // A rate the resamplers cannot take (no host runs at one): run the models directly rather
    // than throw into the host or keep containers that were never built.
    hostRate = modelSampleRate;
  }
  hostSampleRate = hostRate;
  crossfadeLength = static_cast<int>(0.2 * hostRate);

  // One-pole low-pass at 3 kHz (bilinear transform) that softens the start of a crossfade.
  const float k = static_cast<float>(std::tan(9424.77796076938 / hostRate));
  smoothB0 = smoothB1 = k / (1.0f + k);
  smoothA1 = (k - 1.0f) / (1.0f + k);
  smoothX1 = smoothY1 = 0.0f;
  lastOutput = 0.0f;
  crossfading = false;
  crossfadePos = 0;
  crossfadeScratch.assign(static_cast<size_t>(std::max(bufferSize, 0)), 0.0);

  const int block = std::max(blockSize, 1);
  const bool resampled = hostSampleRate != modelSampleRate;
  const int framesPerBlock = resampled ? static_cast<int>(std::ceil(block * 48000.0 / hostRate)) + 16 : block;
  modelBlock = std::min(framesPerBlock, kMaxModelBlock);
  pieceLength = resampled ? std::min(block, Resampler::kInternalBlockSize) : modelBlock;
  for (auto& model : models)
    if (model != nullptr)
      model->Reset(48000.0, modelBlock);
}

int BoostModelEngine::getLatencySamples() const
{
  return hostSampleRate != modelSampleRate ? resamplers[static_cast<size_t>(activeResamplerIndex)].GetLatency() : 0;
}

void BoostModelEngine::runModel(const std::shared_ptr<nam::DSP>& model, Resampler& container, double* input,
                                double* output, int n)
{
  // Captures two pointers, so the callable stays in std::function's inline storage.
  const Resampler::BlockProcessFunc callModel = [this, &model](double** in, double** out, int frames) {
    for (int start = 0; start < frames; start += modelBlock)
    {
      double* pieceIn[1] = {in[0] + start};
      double* pieceOut[1] = {out[0] + start};
      model->process(pieceIn, pieceOut, std::min(modelBlock, frames - start));
    }
  };
  const bool resampled = hostSampleRate != modelSampleRate;
  for (int start = 0; start < n; start += pieceLength)
  {
    const int count = std::min(pieceLength, n - start);
    double* in[1] = {input + start};
    double* out[1] = {output + start};
    if (resampled)
      container.ProcessBlock(in, out, count, callModel);
    else
      model->process(in, out, count);
  }
}

void BoostModelEngine::dropCrossfade()
{
  crossfading = false;
  crossfadePos = 0;
  smoothX1 = smoothY1 = 0.0f;
}

void BoostModelEngine::startCrossfade()
{
  crossfadePos = 0;
  crossfading = true;
  // The low-pass starts at rest on the signal it continues, so the first faded sample follows the
  // last one out.
  smoothX1 = smoothY1 = lastOutput;
  if (hostSampleRate != modelSampleRate)
  {
    const int previous = activeResamplerIndex;
    activeResamplerIndex = 1 - activeResamplerIndex;
    activeResampler().CopyStateFrom(resamplers[static_cast<size_t>(previous)]);
  }
}

void BoostModelEngine::process(double* input, double* output, int n)
{
  const int target = targetModelIndex.load(std::memory_order_relaxed);
  if (target != currentModelIndex)
  {
    std::shared_ptr<nam::DSP> candidate =
      (target >= 0 && target < static_cast<int>(models.size())) ? models[static_cast<size_t>(target)] : nullptr;
    if (candidate != activeModel)
    {
      // A switch during a crossfade restarts it from the model being faded in; switches from or
      // to an empty slot are immediate.
      previousModel = std::move(activeModel);
      activeModel = std::move(candidate);
      if (activeModel != nullptr && previousModel != nullptr)
        startCrossfade();
      else
      {
        dropCrossfade();
        previousModel = activeModel;
      }
    }
    currentModelIndex = target;
  }

  if (activeModel == nullptr)
    std::copy(input, input + std::max(n, 0), output);
  else
  {
    runModel(activeModel, activeResampler(), input, output, n);
    if (crossfading)
      crossfade(input, output, n);
  }
  if (n > 0)
    lastOutput = static_cast<float>(output[n - 1]);
}

void BoostModelEngine::crossfade(double* input, double* output, int n)
{
  runModel(previousModel, previousResampler(), input, crossfadeScratch.data(), n);
  for (int i = 0; i < n; ++i)
  {
    const float t = static_cast<float>(crossfadePos) / static_cast<float>(crossfadeLength);
    const float x = static_cast<float>(static_cast<double>(t) * output[i]
                                       + static_cast<double>(1.0f - t) * crossfadeScratch[static_cast<size_t>(i)]);
    const float y = (smoothB0 * x + smoothB1 * smoothX1) - smoothA1 * smoothY1;
    // From the low-passed mix at the start to the plain mix at the end.
    output[i] = static_cast<double>(t * x + (1.0f - t) * y);
    ++crossfadePos;
    smoothX1 = x;
    smoothY1 = y;
    if (crossfadePos >= crossfadeLength)
    {
      dropCrossfade();
      break;
    }
  }
  if (!crossfading)
    previousModel = activeModel;
}
