#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a label's text centred, on a baseline and with a drop shadow given by the label's
// properties "baseline" and "shadowDistance" (doubles, in the label's pixels).
class DialTextLookAndFeel : public juce::LookAndFeel_V4
{
public:
  void drawLabel(juce::Graphics& g, juce::Label& label) override;
};
