/*
 * Builds and lays out the pedal's control layer. The constructor binds the boost knob, the two
 * level knobs and the footswitch to their parameters through attachments, and wires the boost
 * knob's callbacks so that a raise by hand engages and an Alt-click or double-click bypasses, both
 * through setEngaged. resized maps each child's design rectangle to pixels and restyles the dial
 * labels for the current width. The mouse handlers pass a press near a small knob, and the drag
 * and release that follow it, to that knob through ringGestureKnob.
 */
#include "editor/CentralComponents.h"

#include "editor/DialFont.h"
#include "editor/MarrowickLayout.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
// Sets "engaged" as one gesture when it is not already in that state.
void setEngaged(juce::AudioProcessorValueTreeState& apvts, bool on)
{
  // An unknown ID gives nullptr and nothing happens; the normalised value is read as on above 0.5,
  // and when it already matches, no gesture reaches the host.
  auto* engaged = apvts.getParameter(ParameterIds::engaged);
  if (engaged == nullptr || (engaged->getValue() > 0.5f) == on)
    return;
  // Begin, set and end are sent together so the host records a single change.
  engaged->beginChangeGesture();
  engaged->setValueNotifyingHost(on ? 1.0f : 0.0f);
  engaged->endChangeGesture();
}
} // namespace

CentralComponents::CentralComponents(const void* bigDialImage, int bigDialSize, EqAudioProcessor& p,
                                     juce::AudioProcessorValueTreeState& vts, const void* dialImage, int dialSize)
: apvts(vts)
, processor(p)
, boostKnob(bigDialImage, bigDialSize, &titleLabel, &valueLabel)
, inputKnob(dialImage, dialSize, &inputValueLabel, nullptr)
, outputKnob(dialImage, dialSize, &outputValueLabel, nullptr)
{
  // The scale is copied once here; resized uses this copy for the level fonts.
  scale = processor.editorScale;
  boostKnob.paramID = ParameterIds::boost;
  inputKnob.paramID = ParameterIds::inputGain;
  outputKnob.paramID = ParameterIds::outputGain;
  inputKnob.small = true;
  outputKnob.small = true;
  boostKnob.onAltClick = [this] { bypass(); };
  // Only changes made with the mouse or wheel reach this callback, because
  // CustomRotarySlider::valueChanged filters out the rest.
  boostKnob.onUserChange = [this](double oldValue, double newValue) { engageOnRaise(oldValue, newValue); };

  for (auto* child : std::initializer_list<juce::Component*>{&boostKnob, &inputKnob, &outputKnob, &engageButton})
    addAndMakeVisible(child);

  boostAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(apvts, ParameterIds::boost,
                                                                                           boostKnob);
  inputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
    apvts, ParameterIds::inputGain, inputKnob);
  outputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
    apvts, ParameterIds::outputGain, outputKnob);
  // The Alt modifier makes an Alt-click return each knob to 0, as a double-click does.
  for (auto* knob : {&boostKnob, &inputKnob, &outputKnob})
    knob->setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
  // The footswitch's toggle state follows "engaged" both ways, so setEngaged also redraws it.
  engageAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
    apvts, ParameterIds::engaged, engageButton);

  for (auto* label : {&titleLabel, &valueLabel, &inputValueLabel, &outputValueLabel})
    addAndMakeVisible(label);
  inputValueLabel.setJustificationType(juce::Justification::centred);
  outputValueLabel.setJustificationType(juce::Justification::centred);
  titleLabel.setJustificationType(juce::Justification::centredBottom);
  valueLabel.setJustificationType(juce::Justification::centred);
  // This look-and-feel draws the text on the baseline and with the shadow that styleDialLabel
  // stores in each label's properties.
  titleLabel.setLookAndFeel(&dialTextLookAndFeel);
  valueLabel.setLookAndFeel(&dialTextLookAndFeel);
  // They lie on the boost knob's face: a press, drag or wheel there turns the knob beneath.
  titleLabel.setInterceptsMouseClicks(false, false);
  valueLabel.setInterceptsMouseClicks(false, false);

  // A slider starts at 0, so a parameter at 0 dB gave its label no text yet.
  for (auto* knob : {&boostKnob, &inputKnob, &outputKnob})
    knob->valueChanged();
}

CentralComponents::~CentralComponents()
{
  // The look-and-feel member is destroyed before these labels, so they must stop pointing at it
  // first.
  titleLabel.setLookAndFeel(nullptr);
  valueLabel.setLookAndFeel(nullptr);
  engageAttachment.reset();
  inputAttachment.reset();
  outputAttachment.reset();
  boostAttachment.reset();
}

// Only a raise engages: 20 to 35 engages, while 35 to 20, even down to 0, leaves the state as it
// is.
void CentralComponents::engageOnRaise(double oldValue, double newValue)
{
  if (newValue > oldValue)
    setEngaged(apvts, true);
}

void CentralComponents::bypass()
{
  setEngaged(apvts, false);
}

// A press reaches this component only where no child took it; one within knobReach of a small
// knob's bounds (a knob at x 100..160 takes 90..170) is forwarded to it. The pointer is cleared
// first, so a press elsewhere leaves no drag target.
void CentralComponents::mouseDown(const juce::MouseEvent& e)
{
  const auto at = e.getPosition();
  ringGestureKnob = nullptr;
  for (auto* knob : {&inputKnob, &outputKnob})
    if (knob->getBounds().expanded(knobReach).contains(at))
    {
      ringGestureKnob = knob;
      // The event is converted to the knob's coordinates so the slider measures its drag from its
      // own origin.
      knob->mouseDown(e.getEventRelativeTo(knob));
      return;
    }
}

void CentralComponents::mouseDrag(const juce::MouseEvent& e)
{
  if (ringGestureKnob != nullptr)
    ringGestureKnob->mouseDrag(e.getEventRelativeTo(ringGestureKnob));
}

void CentralComponents::mouseUp(const juce::MouseEvent& e)
{
  // The exchange clears the pointer as the release is forwarded, so a finished gesture's knob
  // never receives a later drag.
  if (auto* knob = std::exchange(ringGestureKnob, nullptr))
    knob->mouseUp(e.getEventRelativeTo(knob));
}

void CentralComponents::setFontIfChanged(juce::Label& label, const juce::Font& font)
{
  if (label.getFont() == font)
    return;
  label.setFont(font);
  label.repaint();
}

// The scale comes from the width alone. With sx 0.5, a baseline of 507.2 becomes 253.6 px, and for
// a label at y 230 it is stored as 23.6, because the look-and-feel draws in the label's own
// coordinates; the shadow becomes 2 px. The label must be placed before this call.
void CentralComponents::styleDialLabel(juce::Label& label, float size, float horizontalScale, float baseline)
{
  const auto sx = static_cast<float>(getWidth()) / MarrowickLayout::designSize;
  setFontIfChanged(label, DialFont::font(sx * size, horizontalScale));
  label.getProperties().set("baseline", static_cast<double>(baseline * sx - static_cast<float>(label.getY())));
  label.getProperties().set("shadowDistance", static_cast<double>(sx * 4.0f));
  label.repaint();
}

void CentralComponents::resized()
{
  const auto place = [this](juce::Component& child, juce::Rectangle<float> design) {
    child.setBounds(MarrowickLayout::toPixels(design, getWidth(), getHeight()));
  };
  place(boostKnob, MarrowickLayout::mainControl);
  place(engageButton, MarrowickLayout::engage);
  place(titleLabel, MarrowickLayout::title);
  place(valueLabel, MarrowickLayout::value);
  // These run after the labels are placed, since styleDialLabel reads each label's Y.
  styleDialLabel(titleLabel, 47.3f, 0.9f, 507.2f);
  styleDialLabel(valueLabel, 29.2f, 0.94f, 546.6f);

  // The level values scale with the stored editor scale, not with the width.
  const juce::Font levelFont(static_cast<float>(scale * 15.0));
  place(inputKnob, MarrowickLayout::inputControl);
  place(inputValueLabel, MarrowickLayout::inputValue);
  setFontIfChanged(inputValueLabel, levelFont);
  place(outputKnob, MarrowickLayout::outputControl);
  place(outputValueLabel, MarrowickLayout::outputValue);
  setFontIfChanged(outputValueLabel, levelFont);

  // The value labels touch the small knobs: behind them.
  inputValueLabel.toBack();
  outputValueLabel.toBack();
}
