/*
 * Fuzzes state restore with blocks derived from eight saved processor states, each block built so
 * that whether a restore must take it is known from how it was made. Each generator returns a
 * Generated that names the Base a restore must reproduce, or no Base, or marks the block as pure
 * noise. The test applies 4000 such blocks to one reused processor under a fixed seed, so every
 * run repeats exactly. It checks a taken block's preset name, boost and model slot, and an
 * unchanged Snapshot after a refusal. Range invariants are checked after every case.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>

#include "support/state_blocks.h"
#include "support/constant_model.h"

using namespace stateblocks;

namespace
{
struct Base
{
  // A saved block: four magic bytes, a little-endian length at offset 4, the text from offset 8,
  // then a terminating zero.
  std::vector<char> bytes;
  juce::String presetName;
  // The boost as the parameter holds it after setting, not the drawn number; a taken block must
  // give back exactly this value.
  float boost;

  std::string text() const { return textOf(bytes); }
};

std::vector<Base> makeBases(std::mt19937& random)
{
  std::vector<Base> bases;
  for (int k = 0; k < 8; ++k)
  {
    EqAudioProcessor source;
    // Draws one of 1001 values from 0.0 to 100.0 in steps of 0.1.
    const float boost = static_cast<float>(std::uniform_int_distribution<int>(0, 1000)(random)) / 10.0f;
    setParameter(source, ParameterIds::boost, boost);
    // Input gains from -4 to 3 and the numbered names make every base distinct; odd bases also
    // carry size 0.5.
    setParameter(source, ParameterIds::inputGain, static_cast<float>(k) - 4.0f);
    const juce::String name = "Base " + juce::String(k);
    source.apvts.state.setProperty(StateProperties::presetName, name, nullptr);
    if (k % 2 == 1)
      source.apvts.state.setProperty(StateProperties::size, 0.5, nullptr);
    bases.push_back({saved(source), name, source.apvts.getRawParameterValue(ParameterIds::boost)->load()});
  }
  return bases;
}

// A generated block and whether a restore must take it (by construction, not by parsing it).
struct Generated
{
  std::vector<char> bytes;
  // The base whose preset name, boost and slot a restore must produce; nullptr when the block must
  // be refused.
  const Base* restores = nullptr;
  bool unknown = false; // byte noise: either outcome, the invariants must hold
};

Generated truncated(const Base& base, std::mt19937& random)
{
  const auto n = std::uniform_int_distribution<std::size_t>(0, base.bytes.size())(random);
  // Valid only when the whole text survives, though the terminating zero may be lost. With 300
  // text bytes the block has 309: n = 308 is taken and n = 307 is refused.
  const bool valid = n > 8 && n - 8 >= base.text().size();
  return {std::vector<char>(base.bytes.begin(), base.bytes.begin() + static_cast<std::ptrdiff_t>(n)),
          valid ? &base : nullptr};
}

Generated withLengthField(const Base& base, std::mt19937& random)
{
  const auto textSize = static_cast<std::int64_t>(base.text().size());
  // One length from each range: zero or negative, short of the text, and at least the text.
  // textSize falls in both of the last two ranges, and both count it as valid.
  const std::int64_t choices[] = {
    std::uniform_int_distribution<std::int64_t>(INT32_MIN, 0)(random),
    std::uniform_int_distribution<std::int64_t>(1, textSize)(random),
    std::uniform_int_distribution<std::int64_t>(textSize, INT32_MAX)(random),
  };
  const auto length = choices[std::uniform_int_distribution<int>(0, 2)(random)];
  auto bytes = base.bytes;
  // A negative length wraps to its 32-bit two's-complement pattern, so -1 becomes 0xffffffff.
  putLittleEndian(bytes, 4, static_cast<std::uint32_t>(length));
  const bool valid = length >= textSize;
  return {bytes, valid ? &base : nullptr};
}

Generated withBrokenMagic(const Base& base, std::mt19937& random)
{
  auto bytes = base.bytes;
  const auto at = std::uniform_int_distribution<std::size_t>(0, 3)(random);
  // XOR with 1 to 255 always changes the byte, so the magic never survives and the block must be
  // refused.
  bytes[at] = static_cast<char>(bytes[at] ^ std::uniform_int_distribution<int>(1, 255)(random));
  return {bytes, nullptr};
}

Generated withChangedTagLetter(const Base& base, std::mt19937& random)
{
  auto bytes = base.bytes;
  // Picks one of the nine letters of the opening tag's name: skip the 8 header bytes and the '<',
  // then add an offset of 0 to 8.
  const auto at = 8 + base.text().find("<Marrowick") + 1 + std::uniform_int_distribution<std::size_t>(0, 8)(random);
  const auto before = static_cast<unsigned char>(bytes[at]);
  const auto after = static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(random));
  bytes[at] = static_cast<char>(after);
  // Only an ASCII byte equal to the old letter ignoring case must be taken. Every other byte,
  // including any of 128 and above, must be refused.
  const bool sameLetter = after < 128 && std::tolower(after) == std::tolower(before);
  return {bytes, sameLetter ? &base : nullptr};
}

// The text then ends at the zero, short of the element's end.
Generated withZeroInText(const Base& base, std::mt19937& random)
{
  auto bytes = base.bytes;
  const auto at = std::uniform_int_distribution<std::size_t>(0, base.text().size() - 1)(random);
  bytes[8 + at] = '\0';
  return {bytes, nullptr};
}

Generated garbage(std::mt19937& random)
{
  std::vector<char> bytes(std::uniform_int_distribution<std::size_t>(0, 200)(random));
  for (auto& b : bytes)
    b = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
  // Half of the blocks over 8 bytes get the right magic and a length of size - 9, so their header
  // passes and only the random text can decide the refusal.
  if (bytes.size() > 8 && random() % 2 == 0)
  {
    putLittleEndian(bytes, 0, magic);
    putLittleEndian(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 9));
  }
  return {bytes, nullptr};
}

Generated withNoise(const Base& base, std::mt19937& random)
{
  auto bytes = base.bytes;
  const int flips = std::uniform_int_distribution<int>(1, 6)(random);
  for (int i = 0; i < flips; ++i)
  {
    // Flips start at offset 8, which leaves the header intact so the noise reaches the text; a
    // drawn byte may equal the old one.
    const auto at = std::uniform_int_distribution<std::size_t>(8, bytes.size() - 1)(random);
    bytes[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
  }
  // Random bytes may leave the text valid or break it, so no outcome is asserted, only
  // expectSaneState.
  return {bytes, nullptr, true};
}

void expectSaneState(EqAudioProcessor& p, int caseIndex)
{
  // Whatever a block did, each parameter stays in its range, the scale is one of three editor
  // sizes, the slot indexes the 19-model bank and the tag matches ignoring case.
  for (const auto& [id, low, high] :
       {std::tuple{ParameterIds::boost, 0.0f, 100.0f}, std::tuple{ParameterIds::inputGain, -12.0f, 12.0f},
        std::tuple{ParameterIds::outputGain, -20.0f, 20.0f}, std::tuple{ParameterIds::engaged, 0.0f, 1.0f}})
  {
    const float v = p.apvts.getRawParameterValue(id)->load();
    EXPECT_TRUE(v >= low && v <= high) << "case " << caseIndex << ": " << id << " = " << v;
  }
  EXPECT_TRUE(p.editorScale == 0.5 || p.editorScale == 0.75 || p.editorScale == 1.0) << "case " << caseIndex;
  const int slot = p.engine.targetModelIndex.load();
  EXPECT_TRUE(slot >= 0 && slot < 19) << "case " << caseIndex;
  EXPECT_TRUE(p.apvts.state.getType().toString().equalsIgnoreCase("Marrowick")) << "case " << caseIndex;
}
} // namespace

TEST(StateRestoreFuzz, GeneratedBlocksAreTakenOnlyWhenValid)
{
  // A fixed seed makes every run draw the same 4000 blocks, so a failing case number can be
  // reproduced.
  std::mt19937 random(20240611);
  const auto bases = makeBases(random);
  EqAudioProcessor p;
  p.engine.setModels(constantModelBank(), 50.0f);

  int taken = 0, refused = 0;
  for (int i = 0; i < 4000; ++i)
  {
    // The bases are used in turn, so each one is met 500 times.
    const auto& base = bases[static_cast<std::size_t>(i) % bases.size()];
    Generated g;
    switch (std::uniform_int_distribution<int>(0, 7)(random))
    {
      case 0: g = truncated(base, random); break;
      case 1: g = withLengthField(base, random); break;
      case 2: g = withBrokenMagic(base, random); break;
      case 3: g = withChangedTagLetter(base, random); break;
      case 4: g = withZeroInText(base, random); break;
      case 5: g = garbage(random); break;
      case 6: g = withNoise(base, random); break;
      // The unmodified block must always be taken.
      default: g = {base.bytes, &base}; break;
    }

    // Start from a state that no base holds, so that taking a block always shows.
    p.apvts.state.setProperty(StateProperties::presetName, "before", nullptr);
    // Taken after the name change, so a refused block must leave presetName at "before".
    const Snapshot before(p);
    restore(p, g.bytes);

    if (g.restores != nullptr)
    {
      ++taken;
      EXPECT_EQ(p.presetManager->currentPreset.getValue().toString(), g.restores->presetName) << "case " << i;
      EXPECT_EQ(p.apvts.getRawParameterValue(ParameterIds::boost)->load(), g.restores->boost) << "case " << i;
      // A restore must also move the engine's target to the slot that matches the restored boost.
      EXPECT_EQ(p.engine.targetModelIndex.load(), BoostModelEngine::slotForBoost(g.restores->boost, 19));
    }
    else if (!g.unknown)
    {
      ++refused;
      EXPECT_TRUE(Snapshot(p) == before) << "case " << i << " changed the state";
    }
    expectSaneState(p, i);
    // Stops at the first failing case rather than reporting thousands of failures.
    if (HasFailure())
      break;
  }
  // Both outcomes must be exercised for the oracle to mean anything.
  EXPECT_GT(taken, 500);
  // Each of the eight choices is drawn about 500 times. Three always refuse, and most mutations of
  // the others refuse too, so refusals far outnumber takes.
  EXPECT_GT(refused, 2500);
}
