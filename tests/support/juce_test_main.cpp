#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The JUCE initialiser lives in main: as a global it crashes in its destructor at exit.
int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  const juce::ScopedJuceInitialiser_GUI juceInitialiser;
  return RUN_ALL_TESTS();
}
