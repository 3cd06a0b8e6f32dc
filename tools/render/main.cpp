// Renders a short plucked-string phrase through a Tessivane VST3 bundle and writes a WAV file:
// a listening check for machines without a display.
#include <cmath>
#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>

#include "hosting/PluginHost.h"
#include "render/PluckedString.h"

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::cerr << "usage: tessivane_render <Tessivane.vst3> <output.wav>\n";
    return 2;
  }
  // Declared before the plugin, so it is destroyed after the plugin.
  const juce::ScopedJuceInitialiser_GUI juceInitialiser;
  constexpr double sampleRate = 48000.0;
  constexpr int blockSize = 512;

  juce::String error;
  // The plugin is prepared at 48 kHz with 512-frame blocks, and render is then called with the
  // same block size.
  auto plugin = hosting::loadPlugin(hosting::Format::vst3, juce::File(juce::String(argv[1])), sampleRate, blockSize,
                                    error);
  if (plugin == nullptr)
  {
    std::cerr << "tessivane_render: " << error << "\n";
    return 1;
  }

  const auto input = pluckedPhrase(sampleRate);
  const auto output = hosting::render(*plugin, input, blockSize);
  plugin->releaseResources();

  const juce::File target(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[2])));
  // An older file is removed first, so the new WAV is not mixed with any contents already in the
  // file.
  target.deleteFile();
  auto stream = target.createOutputStream();
  if (stream == nullptr)
  {
    std::cerr << "tessivane_render: cannot write " << target.getFullPathName() << "\n";
    return 1;
  }
  juce::WavAudioFormat wav;
  std::unique_ptr<juce::AudioFormatWriter> writer(
    wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(output.getNumChannels()), 24, {}, 0));
  if (writer == nullptr)
  {
    std::cerr << "tessivane_render: cannot create a WAV writer\n";
    return 1;
  }
  // The pointer is released only once the writer exists, so if the writer cannot be created, the
  // unique pointer still closes the stream.
  stream.release(); // the writer owns the stream now
  writer->writeFromAudioSampleBuffer(output, 0, output.getNumSamples());
  std::cout << target.getFullPathName() << "\n";
  return 0;
}
