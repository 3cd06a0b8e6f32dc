#pragma once

#include <vector>

#include "processor/PluginProcessor.h"

using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

// Sets a parameter the way a host does (through the normalised value).
inline void setParameter(EqAudioProcessor& p, const char* id, float value)
{
  auto* param = p.apvts.getParameter(id);
  param->setValueNotifyingHost(param->convertTo0to1(value));
}

inline void setLayout(EqAudioProcessor& p, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
  juce::AudioProcessor::BusesLayout layout;
  layout.inputBuses.add(in);
  layout.outputBuses.add(out);
  p.setBusesLayout(layout);
}

// Streams `input` (one signal per input channel) through processBlock in blocks of the given sizes,
// repeated until the input is used up, and returns every output channel. Extra output channels
// start with `fill` so that a missing clear shows.
inline Channels runBlocks(EqAudioProcessor& p, const Channels& input, const std::vector<int>& blockSizes,
                          float fill = 7.0f)
{
  const int numIn = p.getTotalNumInputChannels();
  const int numOut = p.getTotalNumOutputChannels();
  const int length = static_cast<int>(input[0].size());
  Channels output(static_cast<size_t>(numOut), Signal(static_cast<size_t>(length)));
  juce::MidiBuffer midi;
  int start = 0;
  for (size_t b = 0; start < length; ++b)
  {
    const int n = std::min(blockSizes[b % blockSizes.size()], length - start);
    juce::AudioBuffer<float> buffer(std::max(numIn, numOut), n);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
      for (int i = 0; i < n; ++i)
        buffer.setSample(c, i, c < numIn ? input[static_cast<size_t>(c)][static_cast<size_t>(start + i)] : fill);
    p.processBlock(buffer, midi);
    for (int c = 0; c < numOut; ++c)
      for (int i = 0; i < n; ++i)
        output[static_cast<size_t>(c)][static_cast<size_t>(start + i)] = buffer.getSample(c, i);
    start += n;
  }
  return output;
}

// Deterministic noise in [-0.5, 0.5).
inline Signal noise(int length, unsigned seed)
{
  Signal s(static_cast<size_t>(length));
  unsigned state = seed;
  for (auto& x : s)
  {
    state = state * 1664525u + 1013904223u;
    x = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
  }
  return s;
}
