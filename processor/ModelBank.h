#pragma once

#include <memory>

#include <juce_core/juce_core.h>

#include "nam/dsp.h"

// Reading the embedded model files into the runtime.
namespace ModelBank
{
inline constexpr int numSlots = 19;

// Registers each of the runtime's architectures that is not registered yet.
void registerArchitectures();

// "BOOSTGAIN5_5_wav_nam" for gain 5.5.
juce::String resourceNameForGain(double gain);

// Builds the model a resource holds. Text that is not JSON, or JSON that is not an object, gives
// null; the runtime's exceptions for a model it rejects pass through.
std::unique_ptr<nam::DSP> buildModel(const char* data, int size);
} // namespace ModelBank
