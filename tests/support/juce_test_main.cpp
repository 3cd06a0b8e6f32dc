#include <gtest/gtest.h>

#include <cstdlib>

#include <juce_events/juce_events.h>

#include "support/private_display.h"

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);

  // An empty home: plug-ins installed for the user (~/.lv2, ~/.vst3) must not stand in for the
  // bundles this build made.
  const auto home = juce::File::createTempFile("tessivane-test-home");
  home.createDirectory();
  setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

  const PrivateDisplay display;
  int result = 0;
  {
    // The JUCE initialiser lives here: as a global it crashes in its destructor at exit.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    result = RUN_ALL_TESTS();
  }
  home.deleteRecursively();
  return result;
}
