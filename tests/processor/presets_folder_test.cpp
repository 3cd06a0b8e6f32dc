/*
 * Checks that the preset name follows whatever state tree is restored, and that building a
 * processor creates the presets folder when it is missing. Three helpers support the folder test:
 * one reads the preset manager's current name, one prefixes a command with `unshare` so it runs in
 * a private mount namespace, and one runs a child process and collects its standard output. The
 * folder test runs a shell script inside that namespace, launching a separate probe program
 * against scratch file systems, and compares its printed trace line by line.
 */
#include <gtest/gtest.h>

#include "support/state_blocks.h"

using namespace stateblocks;

namespace
{
juce::var currentPreset(EqAudioProcessor& p)
{
  return p.presetManager->currentPreset.getValue();
}

juce::StringArray inPrivateMountNamespace(const juce::StringArray& command)
{
  juce::StringArray args{"unshare", "--mount", "--propagation", "private"};
  args.addArray(command);
  return args;
}

// Returns the child's standard output and sets `exitCode`; a child that cannot start reports -1,
// and the wait is capped at 60 seconds.
juce::String runAndCollect(const juce::StringArray& command, int& exitCode)
{
  juce::ChildProcess child;
  if (!child.start(command, juce::ChildProcess::wantStdOut))
  {
    exitCode = -1;
    return {};
  }
  const auto output = child.readAllProcessOutput();
  child.waitForProcessToFinish(60000);
  exitCode = static_cast<int>(child.getExitCode());
  return output;
}
} // namespace

TEST(PresetsFolder, PresetNameFollowsEveryRestoredTree)
{
  EqAudioProcessor p;
  EXPECT_EQ(currentPreset(p).toString(), "Default");

  restore(p, block(stateText("Marrowick", "presetName=\"Crunch\"")));
  EXPECT_EQ(currentPreset(p).toString(), "Crunch");
  p.presetManager->currentPreset = "Lead";
  // Writing the preset manager's value lands in the state tree's property, which shows the two
  // share one value.
  EXPECT_EQ(p.apvts.state.getProperty(StateProperties::presetName).toString(), "Lead") << "bound, not copied";

  restore(p, block(stateText("Marrowick", "size=\"1.0\"")));
  // A restored tree with no preset name leaves the current preset void, not an empty string or the
  // previous name.
  EXPECT_TRUE(currentPreset(p).isVoid());
  EXPECT_FALSE(p.apvts.state.hasProperty(StateProperties::presetName)) << "nothing adds the name again";

  restore(p, block(stateText("Marrowick", "presetName=\"Crunch\"")));
  EXPECT_EQ(currentPreset(p).toString(), "Crunch");
}

// The folder lives in a shared system location; the real one is never created or removed here.
// Each run of the probe happens in a private mount namespace whose common documents folder is a
// scratch file system, writable or read-only.
TEST(PresetsFolder, CreatedWhenMissingAndIgnoredWhenItCannotBe)
{
  int exitCode = 0;
  // Running `true` through `unshare` succeeds only where private mount namespaces are allowed, so
  // a non-zero code skips the test.
  runAndCollect(inPrivateMountNamespace({"true"}), exitCode);
  if (exitCode != 0)
    GTEST_SKIP() << "no private mount namespace here (needs root): the folder is left untested";

  // The expected trace checks four things. The folder appears on first construction. An existing
  // file in it survives a second construction. After the folder is removed, it is made again
  // inside the parent folder that was left behind. No `.preset` files are written. On a read-only
  // volume, construction still succeeds and leaves nothing behind. Exit code 90 marks a failed
  // mount.
  const char* script = R"(
docs=$1; probe=$2; folder="$docs/Halvorn DSP/Tessivane Presets"
mount -t tmpfs tmpfs "$docs" || exit 90
"$probe" && echo constructed
[ -d "$folder" ] && echo created
touch "$folder/kept"
"$probe" && ls -A "$folder"
rm -r "$folder"
"$probe" && [ -d "$folder" ] && echo created beside its maker folder
find "$docs" -name '*.preset' | wc -l
umount "$docs" && mount -t tmpfs -o ro tmpfs "$docs" || exit 90
"$probe" && echo constructed on a read-only volume
ls -A "$docs" | wc -l
)";
  const auto docs = juce::File::getSpecialLocation(juce::File::commonDocumentsDirectory).getFullPathName();
  const auto output =
    runAndCollect(inPrivateMountNamespace({"sh", "-c", script, "sh", docs, TESSIVANE_PROCESSOR_PROBE}), exitCode);
  ASSERT_NE(exitCode, 90) << "could not mount a scratch file system on " << docs;
  EXPECT_EQ(output.toStdString(), "constructed\n"
                                  "created\n"
                                  "kept\n"
                                  "created beside its maker folder\n"
                                  "0\n"
                                  "constructed on a read-only volume\n"
                                  "0\n");
}
