#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "hosting/PluginHost.h"

// The bundles this build produced, for tests that load the plug-in as a host would.
namespace testhost
{
inline juce::File bundleFor(hosting::Format format)
{
  return juce::File(format == hosting::Format::vst3 ? TESSIVANE_VST3_BUNDLE : TESSIVANE_LV2_BUNDLE);
}

inline const char* nameOf(hosting::Format format)
{
  return format == hosting::Format::vst3 ? "VST3" : "LV2";
}

// A stereo test signal: a decaying chord plus a little noise, deterministic.
inline juce::AudioBuffer<float> testSignal(double sampleRate, int samples)
{
  juce::AudioBuffer<float> buffer(2, samples);
  juce::Random random(42);
  for (int i = 0; i < samples; ++i)
  {
    const double t = i / sampleRate;
    const double envelope = std::exp(-3.0 * t);
    const double chord = std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                         + 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 277.0 * t);
    buffer.setSample(0, i, static_cast<float>(0.3 * envelope * chord + 0.01 * (random.nextFloat() - 0.5f)));
    buffer.setSample(1, i, static_cast<float>(0.25 * envelope * chord + 0.01 * (random.nextFloat() - 0.5f)));
  }
  return buffer;
}

inline juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& processor, const juce::String& name)
{
  for (auto* p : processor.getParameters())
    if (p->getName(100) == name)
      return p;
  return nullptr;
}

// Sets a parameter by its name as a host's automation would; false when there is none.
inline bool setByName(juce::AudioProcessor& processor, const juce::String& name, float normalised)
{
  auto* p = findParameter(processor, name);
  if (p != nullptr)
    hosting::setNormalised(*p, normalised);
  return p != nullptr;
}
} // namespace testhost
