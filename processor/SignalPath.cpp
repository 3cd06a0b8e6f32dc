/*
 * Runs the plug-in's audio path. prepareToPlay sizes every buffer and resets the ramps, filters
 * and meters from the engine's rate, so it must run before any processing. processBlock splits a
 * host block into pieces no longer than those buffers. Each piece delays the dry input by the
 * engine latency, sums it to mono, applies smoothed input gain and boost compensation, runs the
 * engine, then output gain and two peak filters. It then crossfades dry and wet by the engaged
 * state and publishes the input and output meter levels.
 */
#include <cmath>
#include <iostream>
#include <limits>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
float dbToGain(float db)
{
  return std::pow(10.0f, db / 20.0f);
}

float levelDb(float rms)
{
  // NaN reads as silence. An overload past float's range reads as the largest finite level, so it
  // still lights a clip light and the meter's fall from it stays finite.
  if (!(rms > 0.0f))
    return -100.0f;
  // Example: an RMS of 0.5 gives about -6.02 dB; an RMS of 1e-6 would give -120 dB and is held at
  // the -100 dB floor.
  return std::max(20.0f * std::log10(std::min(rms, std::numeric_limits<float>::max())), -100.0f);
}
} // namespace

float EqAudioProcessor::boostCompensationDb(float b)
{
  // Piecewise linear: -12 dB up to boost 1, rising to -7.5 dB at 25 and to 0 dB at 50, then flat;
  // at boost 13 the first branch gives 12 x 4.5 / 24 - 12 = -9.75 dB.
  if (b <= 1.0f)
    return -12.0f;
  if (b <= 25.0f)
    return ((b - 1.0f) * 4.5f) / 24.0f - 12.0f;
  if (b <= 50.0f)
    return ((b - 25.0f) * 7.5f) / 25.0f - 7.5f;
  return 0.0f;
}

float EqAudioProcessor::engageTarget(float engaged, float boost)
{
  // Wet only when engaged is above one half and boost is not below 0.05; a NaN boost passes the
  // second test.
  return (engaged > 0.5f && !(boost < 0.05f)) ? 1.0f : 0.0f;
}

void EqAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
  std::cerr << "=== Marrowick prepareToPlay === sampleRate: " << juce::String(sampleRate)
            << " samplesPerBlock: " << samplesPerBlock << "\n";
  std::cerr.flush();

  // Never fewer than 8192 samples, so small announced blocks still leave headroom; anything longer
  // than this is split into pieces by processBlock.
  const int bufferSize = std::max(8192, samplesPerBlock);
  monoInput.assign(static_cast<size_t>(bufferSize), 0.0);
  wetOutput.assign(static_cast<size_t>(bufferSize), 0.0);
  dryBuffer.setSize(2, bufferSize);

  // The engine falls back to the models' rate for a rate its resamplers refuse; the ramps and the
  // equaliser follow it rather than take NaN or infinite coefficients.
  engine.prepare(sampleRate, bufferSize, samplesPerBlock);
  const double rate = engine.hostSampleRate;

  const float boost = boostParam->load();
  inputGain.reset(rate, 0.2);
  outputGain.reset(rate, 0.2);
  boostCompensation.reset(rate, 0.05);
  // Compensation starts at its target so playback does not begin with a ramp from unity gain.
  boostCompensation.setCurrentAndTarget(dbToGain(boostCompensationDb(boost)));

  // Cookbook Q for a bandwidth of 13/6 octaves.
  constexpr double q = 0.6071685848182661;
  lowPeakFilter.setCoefficients(BiquadFilter::peak(rate, 160.0, q, 2.5));
  midPeakFilter.setCoefficients(BiquadFilter::peak(rate, 1390.0, q, -2.3));
  // Clears the filter history so nothing from an earlier rate or stream rings into the new one.
  lowPeakFilter.reset();
  midPeakFilter.reset();

  wetMix.reset(rate, 0.015);
  // The mix also starts at its target, so playback begins without a fade in.
  wetMix.setCurrentAndTarget(engageTarget(engagedParam->load(), boost));

  inputLevelDb.reset(rate, 0.5);
  outputLevelDb.reset(rate, 0.5);
  inputLevelDb.setCurrentAndTarget(-100.0f);
  outputLevelDb.setCurrentAndTarget(-100.0f);
  inputMeter.store(-100.0f, std::memory_order_relaxed);
  outputMeter.store(-100.0f, std::memory_order_relaxed);

  // The dry signal is delayed by the engine's latency so dry and wet line up in the crossfade, and
  // the host is told the same latency. Each ring holds at least one sample even when there is no
  // latency.
  dryDelayLength = engine.getLatencySamples();
  setLatencySamples(dryDelayLength);
  for (auto& ring : dryDelay)
    ring.assign(static_cast<size_t>(std::max(dryDelayLength, 1)), 0.0f);
  dryDelayWritePos = 0;
}

void EqAudioProcessor::updateMeter(LinearRamp& meter, std::atomic<float>& published, float level, int n)
{
  // Advances the meter by the piece's length first; a louder level then jumps up at once, while a
  // quieter one only sets the target.
  const float shown = meter.skip(n);
  if (level < shown)
    meter.setTarget(level); // falls linearly within 0.5 s
  else
    meter.setCurrentAndTarget(level); // rises at once
  published.store(meter.current, std::memory_order_relaxed);
}

void EqAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
  const juce::ScopedNoDenormals noDenormals;

  const int numIn = getTotalNumInputChannels();
  const int numOut = getTotalNumOutputChannels();
  const int length = buffer.getNumSamples();
  // Outputs with no matching input are cleared rather than passed on with whatever they held.
  for (int c = numIn; c < numOut; ++c)
    buffer.clear(c, 0, length);

  // A block longer than the buffers (a host sending more than it announced) runs in pieces.
  const int capacity = static_cast<int>(monoInput.size());
  int start = 0;
  // Example: 20000 samples with a capacity of 8192 run as pieces of 8192, 8192 and 3616. With a
  // capacity of 0 (not yet prepared) one empty piece runs and the loop stops.
  do
  {
    const int n = std::min(length - start, capacity);
    processPiece(buffer, start, n);
    start += n;
  } while (start < length && capacity > 0);
}

void EqAudioProcessor::processPiece(juce::AudioBuffer<float>& buffer, int start, int n)
{
  const int numIn = getTotalNumInputChannels();
  const int numOut = getTotalNumOutputChannels();

  int writePos = dryDelayWritePos;
  for (int c = 0; c < numOut; ++c)
  {
    // A mono input feeds every output channel.
    const float* source = buffer.getReadPointer(std::min(c, numIn - 1)) + start;
    float* dry = dryBuffer.getWritePointer(c);
    if (dryDelayLength > 0)
    {
      auto& ring = dryDelay[static_cast<size_t>(c)];
      // Each channel restarts from the same write position, so all rings advance alike; the shared
      // end position is stored once, after the loop.
      writePos = dryDelayWritePos;
      for (int i = 0; i < n; ++i)
      {
        // Read before write: the sample taken out is the one stored dryDelayLength samples ago.
        dry[i] = ring[static_cast<size_t>(writePos)];
        ring[static_cast<size_t>(writePos)] = source[i];
        if (++writePos == dryDelayLength)
          writePos = 0;
      }
    }
    else
    {
      std::copy(source, source + n, dry);
    }
  }
  dryDelayWritePos = writePos;

  if (numIn == 1)
  {
    const float* in = buffer.getReadPointer(0) + start;
    for (int i = 0; i < n; ++i)
      monoInput[static_cast<size_t>(i)] = static_cast<double>(in[i]);
  }
  else
  {
    const float* left = buffer.getReadPointer(0) + start;
    const float* right = buffer.getReadPointer(1) + start;
    for (int i = 0; i < n; ++i)
      monoInput[static_cast<size_t>(i)] = static_cast<double>((left[i] + right[i]) * 0.5f);
  }

  const float boost = boostParam->load();
  inputGain.setTarget(dbToGain(inputGainParam->load()));
  boostCompensation.setTarget(dbToGain(boostCompensationDb(boost)));

  double inputSum = 0.0;
  for (int i = 0; i < n; ++i)
  {
    const float g = inputGain.next();
    const float k = boostCompensation.next();
    // Both ramps advance once per sample. The input meter measures the signal after gain and
    // compensation.
    const double x = static_cast<double>(g * k) * monoInput[static_cast<size_t>(i)];
    monoInput[static_cast<size_t>(i)] = x;
    inputSum += x * x;
  }
  // The max guards the division when the piece is empty.
  const float inputRms = std::sqrt(static_cast<float>(inputSum) / static_cast<float>(std::max(n, 1)));
  updateMeter(inputLevelDb, inputMeter, levelDb(inputRms), n);

  engine.process(monoInput.data(), wetOutput.data(), n);

  outputGain.setTarget(dbToGain(outputGainParam->load()));
  for (int i = 0; i < n; ++i)
    wetOutput[static_cast<size_t>(i)] *= static_cast<double>(outputGain.next());
  // The two peak filters act on the wet path only, after output gain.
  for (int i = 0; i < n; ++i)
  {
    const float x = static_cast<float>(wetOutput[static_cast<size_t>(i)]);
    wetOutput[static_cast<size_t>(i)] = midPeakFilter.processSample(lowPeakFilter.processSample(x));
  }

  wetMix.setTarget(engageTarget(engagedParam->load(), boost));

  float* out0 = buffer.getWritePointer(0) + start;
  // With one output channel only channel 0 is written.
  float* out1 = numOut == 2 ? buffer.getWritePointer(1) + start : nullptr;
  const float* dry0 = dryBuffer.getReadPointer(0);
  const float* dry1 = dryBuffer.getReadPointer(1);
  // Fully dry is the dry input alone: 0 x wet would let a wet path gone NaN through the bypass.
  const auto mix = [](float dry, float m, float wet) { return m == 0.0f ? dry : (1.0f - m) * dry + m * wet; };
  for (int i = 0; i < n; ++i)
  {
    const float m = wetMix.next();
    const float w = static_cast<float>(wetOutput[static_cast<size_t>(i)]);
    out0[i] = mix(dry0[i], m, w);
    if (out1 != nullptr)
      out1[i] = mix(dry1[i], m, w);
  }

  double outputSum = 0.0;
  // The output meter reads channel 0 alone.
  for (int i = 0; i < n; ++i)
    outputSum += static_cast<double>(out0[i] * out0[i]);
  const float outputRms = n > 0 ? static_cast<float>(std::sqrt(outputSum / n)) : 0.0f;
  updateMeter(outputLevelDb, outputMeter, levelDb(outputRms), n);
}
