#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetManager.h"

// Builders for host state blocks and a snapshot of everything a restore may change. Blocks are
// exact-size vectors so that a read past the end shows under AddressSanitizer.
namespace stateblocks
{
inline constexpr std::uint32_t magic = 0x21324356;

inline void putLittleEndian(std::vector<char>& bytes, std::size_t at, std::uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Header, text and the terminating zero; the length field defaults to the text's size.
inline std::vector<char> block(const std::string& text, std::int64_t length = -1, std::uint32_t head = magic)
{
  std::vector<char> bytes(8 + text.size() + 1, 0);
  putLittleEndian(bytes, 0, head);
  putLittleEndian(bytes, 4, static_cast<std::uint32_t>(length < 0 ? static_cast<std::int64_t>(text.size()) : length));
  std::memcpy(bytes.data() + 8, text.data(), text.size());
  return bytes;
}

inline std::vector<char> saved(EqAudioProcessor& p)
{
  juce::MemoryBlock data;
  p.getStateInformation(data);
  const auto* begin = static_cast<const char*>(data.getData());
  return {begin, begin + data.getSize()};
}

inline std::string textOf(const std::vector<char>& savedBlock)
{
  return {savedBlock.data() + 8, savedBlock.size() - 9};
}

inline void restore(EqAudioProcessor& p, const std::vector<char>& bytes)
{
  p.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
}

// The state text a host would hand back, with only the parts a case varies.
inline std::string stateText(const std::string& tag, const std::string& properties, float boost = 50.0f)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + properties + "><PARAM id=\"boost\" value=\""
         + juce::String(boost, 1).toStdString()
         + "\"/><PARAM id=\"engaged\" value=\"1.0\"/><PARAM id=\"input gain\" value=\"0.0\"/>"
           "<PARAM id=\"output gain\" value=\"0.0\"/></"
         + tag + ">";
}

inline void setParameter(EqAudioProcessor& p, const char* id, float value)
{
  auto* param = p.apvts.getParameter(id);
  param->setValueNotifyingHost(param->convertTo0to1(value));
}

// What a restore may touch: the tree with its parameter values (through the saved block), the
// editor scale, the engine's target slot and the preset name binding.
struct Snapshot
{
  std::vector<char> block;
  double editorScale;
  int targetSlot;
  juce::var presetName;

  explicit Snapshot(EqAudioProcessor& p)
  : block(saved(p))
  , editorScale(p.editorScale)
  , targetSlot(p.engine.targetModelIndex.load())
  , presetName(p.presetManager->currentPreset.getValue())
  {
  }

  bool operator==(const Snapshot& o) const
  {
    return block == o.block && editorScale == o.editorScale && targetSlot == o.targetSlot
           && presetName == o.presetName;
  }
};
} // namespace stateblocks
