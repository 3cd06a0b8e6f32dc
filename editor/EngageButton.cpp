/*
 * Loads the two footswitch images from binary data and paints the one that matches the toggle
 * state, stretched to the button.
 */
#include "editor/EngageButton.h"

#include "BinaryData.h"
#include "editor/StretchedImage.h"

EngageButton::EngageButton()
: juce::Button("engage")
, engagedImage(juce::ImageFileFormat::loadFrom(BinaryData::buttonbypassoff_png, BinaryData::buttonbypassoff_pngSize))
, bypassedImage(juce::ImageFileFormat::loadFrom(BinaryData::buttonbypasson_png, BinaryData::buttonbypasson_pngSize))
{
  setClickingTogglesState(true);
  setWantsKeyboardFocus(false);
}

void EngageButton::paintButton(juce::Graphics& g, bool, bool)
{
  // The toggle state on, meaning engaged, selects the image loaded from buttonbypassoff.
  drawStretched(g, getToggleState() ? engagedImage : bypassedImage, getWidth(), getHeight());
}
