#include "processor/PluginProcessor.h"

#include <cmath>

#include "editor/PluginEditor.h"
#include "processor/Parameters.h"

namespace
{
constexpr juce::uint32 stateBlockMagic = 0x21324356; // "VC2!", the wrapper copyXmlToBinary writes

// The block's XML text, ending at the first zero byte; empty when the wrapper is not intact. A
// length field beyond the block reads only the bytes that are there. Text that is not UTF-8 is
// refused: JUCE's XML parser steps over a bad sequence's claimed bytes, past the text's end.
juce::String textOfStateBlock(const void* data, int sizeInBytes)
{
  if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != stateBlockMagic)
    return {};
  const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
  if (length <= 0)
    return {};
  const auto* text = static_cast<const char*>(data) + 8;
  const int available = juce::jmin(sizeInBytes - 8, length);
  if (!juce::CharPointer_UTF8::isValidString(text, available))
    return {};
  return juce::String::fromUTF8(text, available);
}

// JUCE's parser takes a text cut off inside the root's opening tag as a whole element (the
// attributes so far, no parameters); such a block must not replace the state.
bool endsLikeAnElement(const juce::String& text)
{
  return text.trimEnd().endsWithChar('>');
}

// JUCE's parser loops forever on a processing instruction followed by text inside an element; a
// saved state holds none past its declaration.
bool holdsProcessingInstructionPastTheDeclaration(const juce::String& text)
{
  auto rest = text.trimStart();
  if (rest.startsWith("<?"))
    rest = rest.fromFirstOccurrenceOf("?>", false, false);
  return rest.contains("<?");
}

// JUCE's range snapping lets NaN through: it would reach the gains and the slot rule.
bool holdsParameterValueThatIsNotANumber(const juce::XmlElement& root)
{
  for (const auto* child : root.getChildWithTagNameIterator("PARAM"))
    if (std::isnan(child->getDoubleAttribute("value")))
      return true;
  return false;
}

// Windows may only be touched on the message thread, where hosts restore state; a restore from
// another thread leaves an open editor at its size, and the next editor opens at the new one.
void resizeOpenEditor(juce::AudioProcessor& processor, double scale)
{
  if (!juce::MessageManager::existsAndIsCurrentThread())
    return;
  if (auto* editor = dynamic_cast<EqAudioProcessorEditor*>(processor.getActiveEditor()))
  {
    editor->scale = scale;
    editor->applyScale();
  }
}

double editorScaleForSize(double size)
{
  if (size > 0.875)
    return 1.0;
  if (size > 0.625)
    return 0.75;
  return 0.5;
}
} // namespace

void EqAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
  // The tree gets parameter values only on JUCE's 10 Hz timer; copyState writes them first, so a
  // save right after a change keeps it.
  if (const auto xml = apvts.copyState().createXml())
    copyXmlToBinary(*xml, destData);
}

void EqAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
  const auto text = textOfStateBlock(data, sizeInBytes);
  if (!endsLikeAnElement(text) || holdsProcessingInstructionPastTheDeclaration(text))
    return;
  const auto xml = juce::parseXML(text);
  if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString())
      || holdsParameterValueThatIsNotANumber(*xml))
    return;

  apvts.replaceState(juce::ValueTree::fromXml(*xml));

  if (apvts.state.hasProperty(StateProperties::size))
    editorScale = editorScaleForSize(static_cast<double>(apvts.state.getProperty(StateProperties::size)));
  else
    apvts.state.setProperty(StateProperties::size, 0.75, nullptr);

  resizeOpenEditor(*this, editorScale);

  // The boost listener fires only when the value changed; the slot must follow in every case.
  engine.targetModelIndex.store(engine.slotForBoost(boostParam->load()), std::memory_order_relaxed);
}
