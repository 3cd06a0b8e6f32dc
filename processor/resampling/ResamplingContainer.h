#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>

#include "processor/resampling/LanczosResampler.h"
#include "processor/resampling/WDL_HeapBuf.h"

namespace dsp
{
// Runs a fixed-rate processor inside a host stream of another rate: host block -> model rate ->
// callback -> host rate. Reset measures the latency by priming both resamplers with silence, so
// output is available from the first block.
template <typename T, int NCH, int A> class ResamplingContainer
{
public:
  using BlockProcessFunc = std::function<void(T**, T**, int)>;
  using Resampler = LanczosResampler<T, NCH, A>;

  // Longest host block one ProcessBlock call takes; the model-rate buffers are sized for it.
  static constexpr int kInternalBlockSize = 8192;

  explicit ResamplingContainer(double modelRate) : modelRate(modelRate) {}

  // Rebuilds for a new rate; at the rate of the last rebuild it only clears, keeping phases and
  // latency. The container always works in internal blocks, so the host's block size is unused.
  void Reset(double sampleRate, int /*maxBlockSize*/)
  {
    if (sampleRate == hostRate && internalBlockSize == kInternalBlockSize)
      Clear();
    else
      Rebuild(sampleRate);
  }

  int GetLatency() const { return latencySamples; }

  // Continues from where `other` stands (same rates, both reset): afterwards both give the same
  // output for the same input and processor. Copies no more than the resamplers' reach.
  void CopyStateFrom(const ResamplingContainer& other)
  {
    if (hostToModel == nullptr || other.hostToModel == nullptr || hostRate != other.hostRate)
      return;
    hostToModel->CopyStateFrom(*other.hostToModel);
    modelToHost->CopyStateFrom(*other.modelToHost);
  }

  // numFrames must not exceed kInternalBlockSize: callers split longer host blocks.
  void ProcessBlock(const T* const* inputs, T* const* outputs, int numFrames,
                    const BlockProcessFunc& func)
  {
    hostToModel->PushSamples(inputs, numFrames);
    if (hostToModel->SamplesRequired(1) == 0)
    {
      const int wanted = static_cast<int>(std::ceil(numFrames / hostToModelRatio));
      if (wanted > encapsulatedBlockSize)
        throw std::runtime_error(
            "Got more encapsulated samples than the encapsulated DSP is prepared to handle!");
      T** modelIn = Channels(encapsulatedInputChannels);
      T** modelOut = Channels(encapsulatedOutputChannels);
      for (;;)
      {
        const int count = hostToModel->PopSamples(modelIn, wanted);
        func(modelIn, modelOut, count);
        modelToHost->PushSamples(modelOut, count);
        if (count == 0 || hostToModel->SamplesRequired(1) != 0)
          break;
      }
    }
    const int produced = modelToHost->PopSamples(outputs, numFrames);
    if (produced < numFrames)
      PadShortfall(outputs, produced, numFrames);
    hostToModel->RebasePhases();
    modelToHost->RebasePhases();
  }

  // Completes a starved block with its last sample rather than stale data. Public because the
  // model side never falls behind for whole-number rates, so only a direct call shows it.
  static void PadShortfall(T* const* outputs, int produced, int numFrames)
  {
    std::cerr << "Did not yield enough samples (" << produced
              << ") to provide the required output buffer (expected" << numFrames
              << ")! Filling with last sample..." << std::endl;
    for (int c = 0; c < NCH; ++c)
    {
      const T fill = produced > 0 ? outputs[c][produced - 1] : T(0);
      std::fill(outputs[c] + produced, outputs[c] + numFrames, fill);
    }
  }

private:
  // Everything that can fail is checked before the container changes, so a rejected rate leaves
  // it working at the old one.
  void Rebuild(double sampleRate)
  {
    const double toModel = sampleRate / modelRate;
    const double modelBlock = std::ceil(kInternalBlockSize / toModel);
    if (!(sampleRate >= 1.0) || !(modelBlock * NCH * sizeof(T) <= INT_MAX))
      throw std::invalid_argument("Sample rate out of range");
    auto newHostToModel =
        std::make_unique<Resampler>(static_cast<float>(sampleRate), static_cast<float>(modelRate));
    auto newModelToHost =
        std::make_unique<Resampler>(static_cast<float>(modelRate), static_cast<float>(sampleRate));
    // Priming silence comes from the host and model blocks, so it must fit in them.
    const std::size_t modelPrime = newModelToHost->SamplesRequired(1);
    const std::size_t hostPrime = newHostToModel->SamplesRequired(modelPrime);
    if (hostPrime > kInternalBlockSize || modelPrime > modelBlock)
      throw std::invalid_argument("Sample rate out of range");

    SizeBlock(hostBlockBuffer, hostBlockChannels, kInternalBlockSize);
    SizeBlock(encapsulatedInput, encapsulatedInputChannels, static_cast<int>(modelBlock));
    SizeBlock(encapsulatedOutput, encapsulatedOutputChannels, static_cast<int>(modelBlock));
    hostToModelRatio = toModel;
    modelToHostRatio = modelRate / sampleRate;
    hostRate = sampleRate;
    internalBlockSize = kInternalBlockSize;
    encapsulatedBlockSize = static_cast<int>(modelBlock);
    hostToModel = std::move(newHostToModel);
    modelToHost = std::move(newModelToHost);
    Clear();
    Prime(static_cast<int>(modelPrime), static_cast<int>(hostPrime));
  }

  // The host-to-model stage gets enough silence to deliver the model-rate silence that lets the
  // model-to-host stage produce its first output; that host-side amount is the latency.
  void Prime(int modelPrime, int hostPrime)
  {
    latencySamples = hostPrime;
    hostToModel->PushSamples(Channels(hostBlockChannels), hostPrime);
    if (hostToModel->PopSamples(Channels(encapsulatedInputChannels), modelPrime) < modelPrime)
      throw std::runtime_error("Didn't get enough samples required for pre-population!");
    modelToHost->PushSamples(Channels(encapsulatedOutputChannels), modelPrime);
  }

  void Clear()
  {
    ClearBlock(hostBlockBuffer);
    ClearBlock(encapsulatedInput);
    ClearBlock(encapsulatedOutput);
    hostToModel->ClearBuffer();
    modelToHost->ClearBuffer();
  }

  // NCH channels of `frames` samples each, and the list of their start pointers.
  static void SizeBlock(WDL_HeapBuf& block, WDL_HeapBuf& channels, int frames)
  {
    const int bytes = NCH * frames * static_cast<int>(sizeof(T));
    const int listBytes = NCH * static_cast<int>(sizeof(T*));
    if (block.Resize(bytes) == nullptr || block.GetSize() != bytes ||
        channels.Resize(listBytes) == nullptr || channels.GetSize() != listBytes)
      throw std::bad_alloc();
    T* samples = static_cast<T*>(block.Get());
    T** list = static_cast<T**>(channels.Get());
    for (int c = 0; c < NCH; ++c)
      list[c] = samples + static_cast<std::ptrdiff_t>(c) * frames;
  }

  static void ClearBlock(WDL_HeapBuf& block)
  {
    if (block.Get() != nullptr)
      std::memset(block.Get(), 0, static_cast<std::size_t>(block.GetSize()));
  }

  static T** Channels(WDL_HeapBuf& channels) { return static_cast<T**>(channels.Get()); }

  WDL_HeapBuf hostBlockBuffer{4096};
  WDL_HeapBuf hostBlockChannels{4096};
  WDL_HeapBuf encapsulatedInput{4096};
  WDL_HeapBuf encapsulatedInputChannels{4096};
  WDL_HeapBuf encapsulatedOutput{4096};
  WDL_HeapBuf encapsulatedOutputChannels{4096};
  double hostToModelRatio = 1.0;
  double modelToHostRatio = 1.0;
  double hostRate = 0.0;
  int internalBlockSize = 0;
  int encapsulatedBlockSize = 0;
  int latencySamples = 0;
  double modelRate;
  std::unique_ptr<Resampler> hostToModel;
  std::unique_ptr<Resampler> modelToHost;
};
} // namespace dsp
