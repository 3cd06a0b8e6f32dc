/*
 * A rotary slider that paints its own arc, glow and turned face image, and writes its value into
 * the labels given at construction. It reports changes made by the user, and Alt-click or
 * double-click returns, through the owner's callbacks. valueChanged tells user changes from others
 * by a held button or by wheelActive, and keeps previousValue so that each report carries the
 * value before it.
 */
#include "editor/CustomRotarySlider.h"

#include "editor/KnobGlow.h"
#include "editor/MarrowickLayout.h"
#include "processor/Parameters.h"

CustomRotarySlider::CustomRotarySlider(const void* imageData, int imageSize, juce::Label* first, juce::Label* second)
: juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
, knobImage(juce::ImageFileFormat::loadFrom(imageData, static_cast<size_t>(imageSize)))
, firstLabel(first)
, secondLabel(second)
{
  setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
}

void CustomRotarySlider::mouseDown(const juce::MouseEvent& e)
{
  // When the knob is disabled or return-to-0 is off, it behaves as a plain slider and sends no
  // callback.
  if (!isEnabled() || !isDoubleClickReturnEnabled())
  {
    juce::Slider::mouseDown(e);
    return;
  }
  // The mouse buttons are removed so the modifiers can be compared with Alt alone; Alt with Shift
  // does not call onAltClick.
  const auto modifiers = e.mods.withoutMouseButtons();
  // With Alt alone the slider itself returns to 0 here; the owner hears of it afterwards.
  juce::Slider::mouseDown(e);
  if (modifiers == juce::ModifierKeys(juce::ModifierKeys::altModifier) && onAltClick)
    onAltClick();
}

void CustomRotarySlider::mouseDoubleClick(const juce::MouseEvent& e)
{
  if (!isEnabled())
    return;
  juce::Slider::mouseDoubleClick(e);
  if (isDoubleClickReturnEnabled() && onAltClick)
    onAltClick();
}

void CustomRotarySlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
  // The flag is set only while the base class handles the wheel, so a valueChanged raised by the
  // wheel counts as a user change.
  const juce::ScopedValueSetter<bool> active(wheelActive, true);
  juce::Slider::mouseWheelMove(e, wheel);
}

void CustomRotarySlider::valueChanged()
{
  const auto v = getValue();
  // Host automation and the owner's own updates arrive with no button down and no wheel turning.
  if ((isMouseButtonDown() || wheelActive) && onUserChange)
    onUserChange(previousValue, v);
  // This is updated on every change, automation included, so the next user report starts from the
  // value actually shown.
  previousValue = v;

  if (paramID == ParameterIds::boost)
  {
    if (firstLabel != nullptr)
      firstLabel->setText("BOOST", juce::dontSendNotification);
    // Below 0.05 the label shows OFF; otherwise it shows the rounded percentage, never under 1, so
    // 0.3 gives "1%" and 42.6 gives "43%".
    if (secondLabel != nullptr)
      secondLabel->setText(v < 0.05 ? juce::String("OFF") : juce::String(juce::jmax(1, juce::roundToInt(v))) + "%",
                           juce::dontSendNotification);
  }
  else if (firstLabel != nullptr)
  {
    // One decimal is shown, for example "-3.5 dB".
    firstLabel->setText(juce::String(v, 1) + " dB", juce::dontSendNotification);
  }
}

void CustomRotarySlider::paint(juce::Graphics& g)
{
  const auto w = static_cast<float>(getWidth());
  const auto h = static_cast<float>(getHeight());
  const auto range = getRange();
  // Linear in the value whatever the range's skew.
  const auto proportion = (getValue() - range.getStart()) / (range.getEnd() - range.getStart());
  const auto sweep = (endAngle - startAngle) * proportion;
  const auto s = static_cast<float>(sweep);
  const auto inner = small ? 0.9f : 0.96f;

  // At the bottom of the range no arc or glow is drawn, which avoids empty sectors.
  if (s > 0.0001f)
  {
    const auto glow = KnobGlow::measure(w, h, static_cast<float>(startAngle), s, inner);
    glow.paint(g, MarrowickLayout::dialGlow);
    juce::Path arc;
    arc.addPieSegment(glow.margin, glow.margin, glow.innerWidth, glow.innerHeight, glow.start, glow.end, inner);
    g.setColour(MarrowickLayout::dialArc);
    g.fillPath(arc);
  }

  if (knobImage.isValid())
  {
    const auto iw = static_cast<float>(knobImage.getWidth());
    const auto ih = static_cast<float>(knobImage.getHeight());
    // The image is stretched to the component and turned about its centre, so the face points at
    // the arc's end.
    g.drawImageTransformed(knobImage, juce::AffineTransform::scale(w / iw, h / ih)
                                        .rotated(static_cast<float>(sweep + startAngle), 0.5f * w, 0.5f * h));
  }
}
