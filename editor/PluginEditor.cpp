/*
 * Builds the pedal's editor window: the artwork painted by the layout class, a central control
 * layer that fills the window, two level meters with clip lights, and a button that steps through
 * the window sizes. The constructor takes its starting scale from the processor and starts a
 * timer. Each timer tick copies the processor's input and output levels into the meters. resized
 * places every child from a design rectangle scaled to the current pixel size. buttonClicked picks
 * the next scale and saves it in the parameter state, then applyScale passes it to the processor
 * and the controls before resizing the window.
 */
#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "editor/MarrowickLayout.h"
#include "editor/StretchedImage.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

// A failed load leaves an invalid image, which drawStretched skips, so the button then paints
// nothing.
EqAudioProcessorEditor::ResizeButton::ResizeButton()
: juce::Button("ResizeButton")
, normalImage(juce::ImageFileFormat::loadFrom(BinaryData::resize_png, BinaryData::resize_pngSize))
, hoverImage(juce::ImageFileFormat::loadFrom(BinaryData::resizehover_png, BinaryData::resizehover_pngSize))
{
  setWantsKeyboardFocus(false);
}

void EqAudioProcessorEditor::ResizeButton::mouseEnter(const juce::MouseEvent&)
{
  // Hover is tracked by hand from enter and exit events, so paintButton ignores its highlighted
  // flag.
  hover = true;
  repaint();
}

void EqAudioProcessorEditor::ResizeButton::mouseExit(const juce::MouseEvent&)
{
  hover = false;
  repaint();
}

void EqAudioProcessorEditor::ResizeButton::paintButton(juce::Graphics& g, bool, bool)
{
  // The image is stretched to the button's bounds, so it follows whatever size resized gives it.
  drawStretched(g, hover ? hoverImage : normalImage, getWidth(), getHeight());
}

EqAudioProcessorEditor::EqAudioProcessorEditor(EqAudioProcessor& p, juce::AudioProcessorValueTreeState& vts)
: juce::AudioProcessorEditor(p)
, centralComponents(BinaryData::buttonbigdial_png, BinaryData::buttonbigdial_pngSize, p, vts,
                    BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize)
, apvts(vts)
, processor(p)
{
  scale = processor.editorScale;
  startTimer(meterPeriodMs);
  for (auto* child : std::initializer_list<juce::Component*>{&inputMeter, &outputMeter, &inputClip, &outputClip,
                                                             &centralComponents})
    addAndMakeVisible(child);
  resizeButton.addListener(this);
  addAndMakeVisible(resizeButton);
  // For example, a stored scale of 0.75 opens the window at 735 x 735, and 0.5 opens it at 490 x
  // 490.
  setBounds(getX(), getY(), static_cast<int>(baseWidth * scale), static_cast<int>(baseHeight * scale));
}

EqAudioProcessorEditor::~EqAudioProcessorEditor()
{
  // Stopping the timer first means no meter update runs while members are being destroyed.
  stopTimer();
  resizeButton.removeListener(this);
}

void EqAudioProcessorEditor::paint(juce::Graphics& g)
{
  g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
  MarrowickLayout::paintArtwork(g, getWidth(), getHeight());
}

void EqAudioProcessorEditor::resized()
{
  const auto w = getWidth();
  const auto h = getHeight();
  centralComponents.setBounds(0, 0, w, h);
  // At 490 x 490 the input meter's design rectangle (300.5, 114, 4, 34.5) becomes (150, 57, 2,
  // 17).
  inputMeter.setBounds(MarrowickLayout::toPixels(MarrowickLayout::inputMeter, w, h));
  inputClip.setBounds(MarrowickLayout::toPixels(MarrowickLayout::inputClip, w, h));
  outputMeter.setBounds(MarrowickLayout::toPixels(MarrowickLayout::outputMeter, w, h));
  outputClip.setBounds(MarrowickLayout::toPixels(MarrowickLayout::outputClip, w, h));
  // The image's own size (56 x 55 design units), 10 units from the right edge and 3.5 from the bottom.
  resizeButton.setBoundsRelative(0.93265307f, 0.9403061f, 0.057142857f, 0.05612245f);
  // The central layer covers everything and takes clicks itself: behind the meters and the button.
  centralComponents.toBack();
}

void EqAudioProcessorEditor::buttonClicked(juce::Button* button)
{
  if (button != &resizeButton)
    return;
  // Steps 1.0 to 0.75, 0.75 to 0.5, and 0.5 back to 1.0; a scale between the steps, such as 0.9,
  // drops to the next step below it.
  scale = scale > 0.875 ? 0.75 : (scale > 0.625 ? 0.5 : 1.0);
  // Stored in the state tree so the size is saved with the plugin; the null undo manager keeps the
  // change out of undo history.
  apvts.state.setProperty(StateProperties::size, scale, nullptr);
  applyScale();
}

void EqAudioProcessorEditor::applyScale()
{
  // The constructor reads this value, so an editor opened later starts at the same size.
  processor.editorScale = scale;
  centralComponents.scale = scale;
  setBounds(getX(), getY(), static_cast<int>(baseWidth * scale), static_cast<int>(baseHeight * scale));
  // A size that did not change calls no resized(); the controls' fonts may still have to follow.
  resized();
  repaint();
}

void EqAudioProcessorEditor::timerCallback()
{
  const auto in = processor.getInputLevelDb();
  const auto out = processor.getOutputLevelDb();
  inputMeter.level = in;
  inputClip.setClip(in);
  outputMeter.level = out;
  outputClip.setClip(out);
  // All four are repainted on every tick, whether or not the level changed.
  inputMeter.repaint();
  inputClip.repaint();
  outputMeter.repaint();
  outputClip.repaint();
}
