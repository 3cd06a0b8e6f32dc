#pragma once

// Identifiers shared by the processor, its state and the editor.
namespace ParameterIds
{
inline constexpr const char* boost = "boost";
inline constexpr const char* inputGain = "input gain";
inline constexpr const char* outputGain = "output gain";
inline constexpr const char* engaged = "engaged";
} // namespace ParameterIds

namespace StateProperties
{
inline constexpr const char* treeType = "Marrowick";
inline constexpr const char* presetName = "presetName";
inline constexpr const char* version = "version";
inline constexpr const char* size = "size";
} // namespace StateProperties
