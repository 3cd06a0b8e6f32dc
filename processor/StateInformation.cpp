#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "editor/PluginEditor.h"
#include "processor/Parameters.h"

namespace
{
constexpr juce::uint32 stateBlockMagic = 0x21324356; // "VC2!", the wrapper copyXmlToBinary writes

// Well-formed UTF-8 up to the first zero byte or maxBytes: no overlong forms, surrogates, code
// points past U+10FFFF or sequences longer than four bytes.
bool isWellFormedUtf8(const char* text, int maxBytes)
{
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int i = 0;
  while (i < maxBytes && bytes[i] != 0)
  {
    const unsigned lead = bytes[i];
    int extra = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the first continuation byte
    if (lead < 0x80)
      extra = 0;
    else if (lead >= 0xC2 && lead <= 0xDF)
      extra = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
      extra = 2;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
      extra = 3;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
      return false;
    if (extra > maxBytes - i - 1)
      return false;
    for (int k = 1; k <= extra; ++k)
    {
      const unsigned byte = bytes[i + k];
      if (byte < (k == 1 ? low : 0x80u) || byte > (k == 1 ? high : 0xBFu))
        return false;
    }
    i += 1 + extra;
  }
  return true;
}

// Every '&' starts one of the five predefined entities or a terminated character reference to a
// Unicode scalar value. JUCE's parser steps past the text's end on an unterminated hexadecimal
// reference, writes bad UTF-8 for a code point past U+10FFFF, and expands entities a document
// declares; a saved state holds none of these.
bool referencesAreWellFormed(const char* text, int length)
{
  const std::string_view view(text, static_cast<std::size_t>(length));
  for (auto at = view.find('&'); at != std::string_view::npos; at = view.find('&', at + 1))
  {
    const auto rest = view.substr(at + 1);
    bool named = false;
    for (const std::string_view entity : {"amp;", "quot;", "apos;", "lt;", "gt;"})
      named = named || rest.substr(0, entity.size()) == entity;
    if (named)
      continue;
    const bool hex = rest.substr(0, 2) == "#x" || rest.substr(0, 2) == "#X";
    if (rest.substr(0, 1) != "#")
      return false;
    std::size_t i = hex ? 2 : 1;
    std::uint32_t code = 0;
    int digits = 0;
    for (; i < rest.size() && rest[i] != ';'; ++i, ++digits)
    {
      const int digit = hex ? juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(rest[i]))
                            : (rest[i] >= '0' && rest[i] <= '9' ? rest[i] - '0' : -1);
      if (digit < 0 || digits >= 7)
        return false;
      code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    if (i >= rest.size() || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
  }
  return true;
}

// The block's XML text, ending at the first zero byte; empty when the wrapper is not intact. A
// length field beyond the block reads only the bytes that are there. Text that is not UTF-8 is
// refused: JUCE's strings and XML parser step past the end of a bad sequence's buffer.
juce::String textOfStateBlock(const void* data, int sizeInBytes)
{
  if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != stateBlockMagic)
    return {};
  const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
  if (length <= 0)
    return {};
  const auto* text = static_cast<const char*>(data) + 8;
  const int available = juce::jmin(sizeInBytes - 8, length);
  if (!isWellFormedUtf8(text, available))
    return {};
  const auto textLength = static_cast<int>(::strnlen(text, static_cast<std::size_t>(available)));
  if (!referencesAreWellFormed(text, textLength))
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

// JUCE's range snapping lets NaN through: it would reach the gains and the slot rule. The
// parameter tree takes a parameter's value from any child with its id, whatever the child's tag.
// JUCE's number reader overflows an int on an exponent of ten digits.
bool hasLongExponent(const juce::String& number)
{
  const auto exponent = number.fromFirstOccurrenceOf("e", false, true).trimCharactersAtStart("+-");
  return exponent.initialSectionContainingOnly("0123456789").length() > 4;
}

bool holdsParameterValueThatIsNotANumber(const juce::XmlElement& root)
{
  if (hasLongExponent(root.getStringAttribute(StateProperties::size)))
    return true;
  for (const auto* child : root.getChildIterator())
    if (child->hasAttribute("id")
        && (hasLongExponent(child->getStringAttribute("value")) || std::isnan(child->getDoubleAttribute("value"))))
      return true;
  return false;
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

void EqAudioProcessor::resizeOpenEditor()
{
  if (auto* editor = dynamic_cast<EqAudioProcessorEditor*>(getActiveEditor()))
  {
    editor->scale = editorScale;
    editor->applyScale();
  }
}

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

  if (juce::MessageManager::existsAndIsCurrentThread())
    resizeOpenEditor();
  else
    editorResize.post();

  // The boost listener fires only when the value changed; the slot must follow in every case.
  engine.targetModelIndex.store(engine.slotForBoost(boostParam->load()), std::memory_order_relaxed);
}
