#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// Loads the built plug-in through JUCE's own hosting, as a DAW would, and runs audio through it.
// Shared by the real-host tests and the offline render tool.
namespace hosting
{
enum class Format
{
  vst3,
  lv2
};

// The URI the LV2 bundle declares for the plug-in.
inline const char* const lv2Uri = "https://halvorndsp.com/plugins/tessivane";

// bundle: the .vst3 or .lv2 folder. Returns null and sets error when the plug-in cannot be loaded.
// Opens an instance only, as a host scanning or instantiating does.
std::unique_ptr<juce::AudioPluginInstance> openPlugin(Format format, const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::String& error);

// Opens an instance and prepares it in stereo, as a host about to play does.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(Format format, const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::String& error);

// Runs input through the processor in blocks of at most blockSize samples; returns the output.
// The processor must be prepared for blockSize.
juce::AudioBuffer<float> render(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize);

// Sets a parameter by its normalised value, as a host's automation would.
void setNormalised(juce::AudioProcessorParameter& parameter, float value);
} // namespace hosting
