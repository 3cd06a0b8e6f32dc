/*
 * Draws a label's text as filled glyph paths: laid on the stored baseline, shifted so its ink box
 * is centred across the label, then filled in translucent black at the shadow offset and again in
 * the label's text colour on top.
 */
#include "editor/DialTextLookAndFeel.h"

void DialTextLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
  if (label.isBeingEdited() || label.getText().isEmpty())
  {
    // Labels being edited and empty labels fall back to the standard drawing.
    juce::LookAndFeel_V2::drawLabel(g, label);
    return;
  }
  const auto& properties = label.getProperties();
  // With no stored baseline, 80% of the height is used, so a 40 px label gets 32.
  const auto baseline = properties.contains("baseline") ? static_cast<float>(static_cast<double>(properties["baseline"]))
                                                        : 0.8f * static_cast<float>(label.getHeight());
  const auto shadow = properties.contains("shadowDistance") ? static_cast<double>(properties["shadowDistance"]) : 0.0;

  juce::GlyphArrangement glyphs;
  // The huge width keeps the text from ever being curtailed.
  glyphs.addCurtailedLineOfText(label.getFont(), label.getText(), 0.0f, baseline, 1e10f, false);
  // Centred on the glyphs' own box: the label's justification would centre the font's box.
  const auto box = glyphs.getBoundingBox(0, -1, true);
  const auto dx = (static_cast<float>(label.getWidth()) - box.getWidth()) * 0.5f - box.getX();
  if (!juce::approximatelyEqual(dx, 0.0f))
    glyphs.moveRangeOfGlyphs(0, -1, dx, 0.0f);

  juce::Path path;
  glyphs.createPath(path);
  if (static_cast<float>(shadow) > 0.0f)
  {
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0xba)));
    g.fillPath(path, juce::AffineTransform::translation(0.0f, static_cast<float>(shadow)));
  }
  g.setColour(label.findColour(juce::Label::textColourId));
  g.fillPath(path);
}
