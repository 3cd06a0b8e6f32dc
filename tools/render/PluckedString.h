/*
 * Generates a stereo Karplus-Strong phrase into a JUCE buffer. It uses the same notes, seed and
 * damping as the model generator's phrase, but works in float, keeps the noise mean, applies no
 * level scaling, and cuts each note off where the next one starts.
 */
#pragma once

#include <cstdint>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

// A guitar-like test phrase: Karplus-Strong plucks of a few open-string notes, stereo, peaking
// around -6 dBFS. Deterministic, so renders can be compared.
inline juce::AudioBuffer<float> pluckedPhrase(double sampleRate, double secondsPerNote = 0.75)
{
  const double notes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
  const int noteLength = static_cast<int>(secondsPerNote * sampleRate);
  juce::AudioBuffer<float> buffer(2, noteLength * static_cast<int>(std::size(notes)));
  buffer.clear();
  std::uint32_t seed = 12345u;
  int start = 0;
  for (double frequency : notes)
  {
    // A truncated one-period delay line. Each note's output is added to both channels alike, so
    // the result is dual mono.
    std::vector<float> line(static_cast<size_t>(sampleRate / frequency));
    for (auto& s : line)
    {
      seed = seed * 1664525u + 1013904223u;
      s = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    size_t pos = 0;
    for (int i = 0; i < noteLength; ++i)
    {
      const size_t next = (pos + 1) % line.size();
      const float out = line[pos];
      line[pos] = 0.996f * 0.5f * (line[pos] + line[next]);
      pos = next;
      buffer.addSample(0, start + i, out);
      buffer.addSample(1, start + i, out);
    }
    start += noteLength;
  }
  return buffer;
}
