#include <juce_events/juce_events.h>

#include "processor/PluginProcessor.h"

// One processor in a process of its own, saving and restoring its state once: tests run it where
// the file system is arranged for them (a private mount namespace) without touching the machine's.
int main()
{
  const juce::ScopedJuceInitialiser_GUI juceInitialiser;
  EqAudioProcessor processor;
  juce::MemoryBlock state;
  processor.getStateInformation(state);
  processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  return 0;
}
