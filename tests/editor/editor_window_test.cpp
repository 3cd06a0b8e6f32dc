/*
 * Opens the editor on a processor and checks, by exact pixel boxes, where every named child sits
 * at each of the three sizes. It also checks the order of children that decides which one a click
 * reaches, and the size button's cycle and the state it writes. It covers a restored size, whether
 * restored on the message thread or from another thread, the hover image of the size button, and
 * the timer that copies the processor's levels into the meters and clip lights. The size a window
 * opens at is kept in the processor's editorScale, so it survives closing the editor but not a new
 * processor.
 */
#include <gtest/gtest.h>

#include <thread>

#include "editor/MarrowickLayout.h"
#include "processor/Parameters.h"
#include "processor/processor_harness.h"
#include "support/editor_harness.h"
#include "support/state_blocks.h"
#include "support/synthetic_mouse.h"

namespace
{
struct Placement
{
  const char* name;
  juce::Rectangle<int> at100;
  juce::Rectangle<int> at75;
  juce::Rectangle<int> at50;

  // Picks the expected box for the nearest of the three sizes: above 0.875 counts as full, above
  // 0.625 as three quarters, the rest as half; so 0.9 gives at100 and 0.7 gives at75.
  juce::Rectangle<int> at(double scale) const { return scale > 0.875 ? at100 : (scale > 0.625 ? at75 : at50); }
};

// Maps a placement's name to the editor member it describes, so the table below can stay plain
// data.
juce::Component& child(EqAudioProcessorEditor& e, const juce::String& name)
{
  auto& c = e.centralComponents;
  const std::pair<const char*, juce::Component*> children[] = {
    {"inputMeter", &e.inputMeter},       {"outputMeter", &e.outputMeter},
    {"inputClip", &e.inputClip},         {"outputClip", &e.outputClip},
    {"resizeButton", &e.resizeButton},   {"boostKnob", &c.boostKnob},
    {"inputKnob", &c.inputKnob},         {"outputKnob", &c.outputKnob},
    {"engageButton", &c.engageButton},   {"titleLabel", &c.titleLabel},
    {"valueLabel", &c.valueLabel},       {"inputValueLabel", &c.inputValueLabel},
    {"outputValueLabel", &c.outputValueLabel}};
  for (const auto& [n, component] : children)
    if (name == n)
      return *component;
  // An unknown name throws, so a misspelt entry in the table fails the test instead of checking
  // nothing.
  throw std::invalid_argument(name.toStdString());
}

// Every mapped child at the three sizes; halves round to even (300.5 -> 300, 227.5 -> 228).
const Placement placements[] = {
  {"inputMeter", {300, 114, 4, 34}, {225, 86, 3, 26}, {150, 57, 2, 17}},
  {"outputMeter", {678, 114, 4, 34}, {508, 86, 3, 26}, {339, 57, 2, 17}},
  {"inputClip", {300, 103, 4, 5}, {225, 77, 3, 4}, {150, 52, 2, 2}},
  {"outputClip", {678, 103, 4, 5}, {508, 77, 3, 4}, {339, 52, 2, 2}},
  {"resizeButton", {914, 922, 56, 55}, {686, 691, 42, 41}, {457, 461, 28, 28}},
  {"boostKnob", {242, 254, 496, 500}, {182, 190, 372, 375}, {121, 127, 248, 250}},
  {"inputKnob", {316, 97, 55, 55}, {237, 73, 41, 41}, {158, 48, 28, 28}},
  {"outputKnob", {614, 97, 55, 55}, {460, 73, 41, 41}, {307, 48, 28, 28}},
  {"engageButton", {438, 745, 105, 66}, {328, 559, 79, 50}, {219, 372, 52, 33}},
  {"titleLabel", {392, 455, 196, 64}, {294, 341, 147, 48}, {196, 228, 98, 32}},
  {"valueLabel", {392, 518, 196, 40}, {294, 388, 147, 30}, {196, 259, 98, 20}},
  {"inputValueLabel", {309, 151, 69, 30}, {232, 113, 52, 22}, {154, 76, 34, 15}},
  {"outputValueLabel", {607, 151, 69, 30}, {455, 113, 52, 22}, {304, 76, 34, 15}},
};
} // namespace

TEST(EditorWindow, PlacesEveryChildAtEachSize)
{
  for (const auto scale : {1.0, 0.75, 0.5})
  {
    EqAudioProcessor p;
    p.editorScale = scale;
    auto editor = openEditor(p);
    ASSERT_NE(editor, nullptr);
    // 980 times 0.75 and 0.5 are exact, giving 735 and 490, so the cast loses nothing.
    const auto side = static_cast<int>(980 * scale);
    EXPECT_EQ(editor->getWidth(), side);
    EXPECT_EQ(editor->getHeight(), side);
    EXPECT_EQ(editor->centralComponents.getBounds(), juce::Rectangle<int>(0, 0, side, side));
    for (const auto& placement : placements)
      EXPECT_EQ(child(*editor, placement.name).getBounds(), placement.at(scale)) << placement.name << " at " << scale;
  }
}

// The controls layer covers everything but lies behind the meters, lights and size button.
TEST(EditorWindow, ChildOrderLetsClicksReachMetersLightsAndTheSizeButton)
{
  EqAudioProcessor p;
  auto editor = openEditor(p);
  // Index 0 is the back of JUCE's child order, so every other child of the editor is in front of
  // the full-window controls layer.
  EXPECT_EQ(editor->getIndexOfChildComponent(&editor->centralComponents), 0);
  for (const auto* name : {"inputMeter", "outputMeter", "inputClip", "outputClip", "resizeButton"})
  {
    auto& target = child(*editor, name);
    // Each of these must be the component hit at its own centre, which only holds because it lies
    // in front of the controls layer that covers the whole window.
    EXPECT_EQ(&syntheticmouse::targetAt(*editor, target.getBounds().getCentre()), &target) << name;
  }

  auto& c = editor->centralComponents;
  // The title and value labels come last, so they sit in front of the boost knob whose bounds
  // contain them.
  const juce::Component* backToFront[] = {&c.outputValueLabel, &c.inputValueLabel, &c.boostKnob, &c.inputKnob,
                                          &c.outputKnob,       &c.engageButton,    &c.titleLabel, &c.valueLabel};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(c.getChildComponent(i), backToFront[i]) << i;
}

TEST(EditorWindow, ALatchedClipLightClearsWhenClickedInTheWindow)
{
  EqAudioProcessor p;
  auto editor = openEditor(p);
  for (auto* light : {&editor->inputClip, &editor->outputClip})
  {
    // Latched by hand, so no audio is needed to light it.
    light->latched = true;
    ASSERT_EQ(&syntheticmouse::click(*editor, light->getBounds().getCentre()), light);
    EXPECT_FALSE(light->latched);
  }
}

TEST(EditorWindow, SizeButtonCyclesAndWritesSizeEachTime)
{
  EqAudioProcessor p;
  auto editor = openEditor(p);
  const auto position = editor->getPosition();
  // A fresh processor opens at 735, three quarters of 980, and nothing writes "size" until the
  // button is clicked.
  EXPECT_EQ(editor->getWidth(), 735);
  EXPECT_FALSE(p.apvts.state.hasProperty(StateProperties::size));

  struct Step
  {
    int side;
    double size;
  };
  // From 0.75 each click steps to 0.5, then 1.0, then back to 0.75; every step must reach the
  // state tree, the processor, the editor and the controls layer alike.
  for (const auto& step : {Step{490, 0.5}, Step{980, 1.0}, Step{735, 0.75}})
  {
    auto& button = editor->resizeButton;
    ASSERT_EQ(&syntheticmouse::click(*editor, button.getBounds().getCentre()), &button);
    EXPECT_EQ(editor->getWidth(), step.side);
    EXPECT_EQ(editor->getHeight(), step.side);
    // The window grows and shrinks about its top-left corner, which stays put.
    EXPECT_EQ(editor->getPosition(), position);
    EXPECT_EQ(static_cast<double>(p.apvts.state.getProperty(StateProperties::size)), step.size);
    EXPECT_EQ(p.editorScale, step.size);
    EXPECT_EQ(editor->scale, step.size);
    EXPECT_EQ(editor->centralComponents.scale, step.size);
    // The layout follows: the footswitch at its place for this size.
    EXPECT_EQ(editor->centralComponents.engageButton.getBounds(),
              MarrowickLayout::toPixels(MarrowickLayout::engage, step.side, step.side));
  }
}

TEST(EditorWindow, ReopenedEditorKeepsTheLastSizeAndANewInstanceOpensAt75)
{
  EqAudioProcessor p;
  {
    auto editor = openEditor(p);
    syntheticmouse::click(*editor, editor->resizeButton.getBounds().getCentre());
    EXPECT_EQ(editor->getWidth(), 490);
  }
  // The editor returned here is a temporary, destroyed at the end of the statement, so the fresh
  // processor below opens its own.
  EXPECT_EQ(openEditor(p)->getWidth(), 490);

  EqAudioProcessor fresh;
  EXPECT_EQ(openEditor(fresh)->getWidth(), 735);
}

// A restore while the editor is open resizes it in place and does not write "size" itself.
TEST(EditorWindow, FollowsARestoredSizeWithoutWritingIt)
{
  using namespace stateblocks;
  struct Case
  {
    const char* properties;
    int side;
    double sizeAfter;
  };
  const Case cases[] = {
    {"size=\"0.5\"", 490, 0.5},
    {"size=\"1.0\"", 980, 1.0},
    {"size=\"0.9\"", 980, 0.9},
    {"size=\"0.7\"", 735, 0.7},
    // No size: the editor keeps its scale, the tree gets 0.75 (the restore's own default).
    {"", 980, 0.75},
  };
  for (const auto& c : cases)
  {
    EqAudioProcessor p;
    // Starting from full size lets the case without "size" show that the editor keeps its scale
    // instead of taking the tree's 0.75.
    p.editorScale = 1.0;
    auto editor = openEditor(p);
    // Moved off the origin so that a resize in place shows as an unchanged top-left corner.
    editor->setTopLeftPosition(12, 34);
    // Sizes between the three snap the window to the nearest one, while the tree keeps the exact
    // restored value: 0.9 leaves 980 and 0.9, 0.7 leaves 735 and 0.7.
    restore(p, block(stateText("Marrowick", c.properties)));
    EXPECT_EQ(editor->getWidth(), c.side) << c.properties;
    EXPECT_EQ(editor->getHeight(), c.side) << c.properties;
    EXPECT_EQ(editor->getPosition(), juce::Point<int>(12, 34)) << c.properties;
    EXPECT_EQ(editor->centralComponents.scale, p.editorScale) << c.properties;
    EXPECT_EQ(static_cast<double>(p.apvts.state.getProperty(StateProperties::size)), c.sizeAfter) << c.properties;
    EXPECT_EQ(editor->centralComponents.inputKnob.getBounds(),
              MarrowickLayout::toPixels(MarrowickLayout::inputControl, c.side, c.side))
      << c.properties;
  }
}

// Windows are touched on the message thread only: a restore from another thread resizes the open
// editor once the message loop runs, writes no "size" of its own, and the next editor opens at the
// restored size too. A resize still pending when the processor goes touches nothing.
TEST(EditorWindow, ARestoreOffTheMessageThreadResizesTheOpenEditorThere)
{
  using namespace stateblocks;
  // Counts only changes to "size" on the state tree, so the deferred resize can be seen to write
  // nothing.
  struct SizeWrites : juce::ValueTree::Listener
  {
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
      count += property == juce::Identifier(StateProperties::size) ? 1 : 0;
    }
    int count = 0;
  };
  const auto saved = block(stateText("Marrowick", "size=\"0.5\""));
  EqAudioProcessor p;
  // Prepared: meters at -100 dB latch no clip light while the message loop runs.
  p.prepareToPlay(48000.0, 256);
  {
    auto editor = openEditor(p);
    editor->setTopLeftPosition(12, 34);
    // Joined at once, so the restore has finished before anything is checked: editorScale already
    // reads 0.5, but the window still has its opening size of 735.
    std::thread host([&] { restore(p, saved); });
    host.join();
    EXPECT_EQ(p.editorScale, 0.5);
    EXPECT_EQ(editor->getWidth(), 735) << "resized off the message thread";
    SizeWrites writes;
    p.apvts.state.addListener(&writes);
    // The resize waits on the message loop; the listener is attached only for this stretch, so
    // only writes made while the loop runs are counted.
    runMessageLoop(30);
    p.apvts.state.removeListener(&writes);
    EXPECT_EQ(editor->getWidth(), 490);
    EXPECT_EQ(editor->getHeight(), 490);
    EXPECT_EQ(editor->getPosition(), juce::Point<int>(12, 34));
    EXPECT_EQ(editor->centralComponents.scale, 0.5);
    EXPECT_EQ(editor->centralComponents.inputKnob.getBounds(),
              MarrowickLayout::toPixels(MarrowickLayout::inputControl, 490, 490));
    EXPECT_EQ(writes.count, 0);
  }
  // The next editor takes its size from editorScale, which the restore set to 0.5.
  EXPECT_EQ(openEditor(p)->getWidth(), 490);

  {
    // A restore from another thread queues a resize, then the editor and the processor are both
    // destroyed before the message loop runs. The loop at the end delivers whatever is still
    // pending, and that must touch neither of them.
    auto gone = std::make_unique<EqAudioProcessor>();
    auto editor = openEditor(*gone);
    std::thread host([&] { restore(*gone, saved); });
    host.join();
    editor.reset();
    gone.reset();
  }
  runMessageLoop(30);
}

TEST(EditorWindow, HoverSwapsTheSizeButtonImage)
{
  EqAudioProcessor p;
  auto editor = openEditor(p);
  auto& button = editor->resizeButton;
  // Renders the button alone into a cleared image, so the hovered and normal states can be
  // compared pixel by pixel.
  const auto painted = [&button] {
    juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    button.paintEntireComponent(g, false);
    return image;
  };
  // Assumes both images have the same size, which holds because each comes from the same button.
  const auto same = [](const juce::Image& a, const juce::Image& b) {
    for (int y = 0; y < a.getHeight(); ++y)
      for (int x = 0; x < a.getWidth(); ++x)
        if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
          return false;
    return true;
  };
  const auto normal = painted();
  const auto centre = button.getLocalBounds().getCentre().toFloat();
  // The event is sent straight to the button, with no window, so only the button's own handlers
  // take part.
  button.mouseEnter(syntheticmouse::eventFor(button, centre, {}));
  EXPECT_TRUE(button.hover);
  const auto hovered = painted();
  EXPECT_FALSE(same(normal, hovered));
  // Pressed or not, leaving restores the normal image.
  static_cast<juce::Component&>(button).mouseDown(
    syntheticmouse::eventFor(button, centre, juce::ModifierKeys::leftButtonModifier));
  // The button leaves while it is still held down, and hover must clear anyway.
  button.mouseExit(syntheticmouse::eventFor(button, centre, juce::ModifierKeys::leftButtonModifier));
  EXPECT_FALSE(button.hover);
  EXPECT_TRUE(same(normal, painted()));
}

// The timer copies the processor's published levels into the meters.
TEST(EditorWindow, TimerFeedsTheMetersFromTheProcessor)
{
  EqAudioProcessor p;
  p.prepareToPlay(48000.0, 256);
  auto editor = openEditor(p);
  // Set to 123, a level the processor never publishes, so the test can see the timer overwrite it;
  // a prepared processor that has had no audio publishes -100 dB.
  editor->inputMeter.level = 123.0f;
  editor->outputMeter.level = 123.0f;
  runMessageLoop(60);
  EXPECT_EQ(editor->inputMeter.level, -100.0f);
  EXPECT_EQ(editor->outputMeter.level, -100.0f);

  juce::AudioBuffer<float> buffer(2, 256);
  juce::MidiBuffer midi;
  // Forty blocks of a sine with peak 0.1, 20 dB below full scale, so the meter's reading must fall
  // between -40 dB and 0 dB and neither clip light may latch.
  for (int block = 0; block < 40; ++block)
  {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 256; ++i)
        buffer.setSample(c, i, 0.1f * std::sin(0.05f * static_cast<float>(block * 256 + i)));
    p.processBlock(buffer, midi);
  }
  runMessageLoop(60);
  EXPECT_GT(editor->inputMeter.level, -40.0f);
  EXPECT_LT(editor->inputMeter.level, 0.0f);
  // Exact equality: the timer copies the published values without smoothing them.
  EXPECT_EQ(editor->inputMeter.level, p.getInputLevelDb());
  EXPECT_EQ(editor->outputMeter.level, p.getOutputLevelDb());
  EXPECT_FALSE(editor->inputClip.latched);
  EXPECT_FALSE(editor->outputClip.latched);
}

// Each light is fed its own side's level: a loud input with the output turned down lights only the
// input light; a quiet input passed loud through the bypassed pedal lights only the output one.
TEST(EditorWindow, EachClipLightFollowsItsOwnLevel)
{
  struct Case
  {
    const char* name;
    float amplitude;
    float inputGainDb;
    float engaged;
    float outputGainDb;
    bool inputLit;
    bool outputLit;
  };
  // A sine of amplitude 0.5 is 9 dB below full scale, one of 2 is 3 dB above it.
  const Case cases[] = {
    {"+3 dB in, -20 dB out", 0.5f, 12.0f, 1.0f, -20.0f, true, false},
    {"-9 dB in, bypassed", 2.0f, -12.0f, 0.0f, 0.0f, false, true},
  };
  for (const auto& c : cases)
  {
    EqAudioProcessor p;
    setParameter(p, ParameterIds::inputGain, c.inputGainDb);
    setParameter(p, ParameterIds::outputGain, c.outputGainDb);
    // Set before prepareToPlay, so the gains are already in place when the first block runs.
    setParameter(p, ParameterIds::engaged, c.engaged);
    p.prepareToPlay(48000.0, 256);
    auto editor = openEditor(p);
    runMessageLoop(30);
    // Before any audio, neither light is lit, so whatever lights later comes from the blocks
    // below.
    ASSERT_FALSE(editor->inputClip.latched || editor->outputClip.latched) << c.name;

    // A second: the gains' ramps settle, and the meters fall from what the first blocks read.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
          buffer.setSample(ch, i, c.amplitude * std::sin(0.05f * static_cast<float>(block * 256 + i)));
      p.processBlock(buffer, midi);
    }
    // The input level counts the input gain: a sine of 0.5 alone stays below full scale, yet with
    // 12 dB of gain the first case expects the input at or above 0 dB.
    ASSERT_EQ(p.getInputLevelDb() >= 0.0f, c.inputLit) << c.name << ": " << p.getInputLevelDb();
    ASSERT_EQ(p.getOutputLevelDb() >= 0.0f, c.outputLit) << c.name << ": " << p.getOutputLevelDb();
    // Ticks until the lights show what they should, or long enough that they never will.
    const auto start = juce::Time::getMillisecondCounter();
    // Polls in 10 ms steps and stops as soon as both lights match, or after 2000 ms.
    while ((editor->inputClip.latched != c.inputLit || editor->outputClip.latched != c.outputLit)
           && juce::Time::getMillisecondCounter() - start < 2000)
      runMessageLoop(10);
    EXPECT_EQ(editor->inputClip.latched, c.inputLit) << c.name;
    EXPECT_EQ(editor->outputClip.latched, c.outputLit) << c.name;
  }
}

TEST(EditorWindow, ReplacesTheGenericEditor)
{
  EqAudioProcessor p;
  EXPECT_TRUE(p.hasEditor());
  std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditor());
  EXPECT_NE(dynamic_cast<EqAudioProcessorEditor*>(editor.get()), nullptr);
  // The host cannot drag the window's size; only the size button changes it.
  EXPECT_FALSE(editor->isResizable());
}
