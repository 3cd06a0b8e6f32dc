/*
 * Pins both the state block the processor saves and what restoring a block does. The save tests
 * check exact bytes: a magic, a little-endian length of the text, the XML text and a terminating
 * zero. The restore tests round-trip through a second instance and check the engine's model slot
 * and crossfade, the editor scale taken from size, and tag matching that ignores case. They also
 * cover lengths that overstate the block. A long table of malformed blocks, each built from one
 * good text, must leave a processor moved from its defaults exactly as a Snapshot recorded it.
 */
#include <gtest/gtest.h>

#include <climits>

#include "support/state_blocks.h"
#include "support/constant_model.h"

using namespace stateblocks;

namespace
{
// Folds bytes at+3 down to at, most significant first, so the bytes 2c 01 00 00 give 300.
std::uint32_t littleEndianAt(const std::vector<char>& bytes, std::size_t at)
{
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// A parameter's value in its own range (boost runs 0 to 100, not normalised), which is the form
// the checks below compare.
float raw(EqAudioProcessor& p, const char* id)
{
  return p.apvts.getRawParameterValue(id)->load();
}

// A processor moved away from every default, so that a refused block visibly keeps it.
void moveAwayFromDefaults(EqAudioProcessor& p)
{
  // Boost 30 and output gain -4 differ from the 50 and 0 that a fresh block saves, and a fresh
  // block carries no size at all.
  setParameter(p, ParameterIds::boost, 30.0f);
  setParameter(p, ParameterIds::outputGain, -4.0f);
  p.apvts.state.setProperty(StateProperties::size, 1.0, nullptr);
  p.apvts.state.setProperty(StateProperties::presetName, "Mine", nullptr);
  p.editorScale = 1.0;
}
} // namespace

TEST(StateSave, FreshInstanceBlockByteByByte)
{
  EqAudioProcessor p;
  const auto bytes = saved(p);
  // A fresh instance writes no size attribute, and every value is written with one decimal.
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                           "<Marrowick presetName=\"Default\" version=\"1.0.0\">"
                           "<PARAM id=\"boost\" value=\"50.0\"/>"
                           "<PARAM id=\"engaged\" value=\"1.0\"/>"
                           "<PARAM id=\"input gain\" value=\"0.0\"/>"
                           "<PARAM id=\"output gain\" value=\"0.0\"/>"
                           "</Marrowick>";
  // Eight header bytes, then the text, then one terminating zero that the length does not count.
  ASSERT_EQ(bytes.size(), 8 + text.size() + 1);
  EXPECT_EQ(std::string(bytes.data(), 4), "VC2!");
  // The length counts the text only: the total size minus the 8 header bytes minus the zero.
  EXPECT_EQ(littleEndianAt(bytes, 4), bytes.size() - 9);
  EXPECT_EQ(textOf(bytes), text);
  EXPECT_EQ(bytes.back(), '\0');
}

TEST(StateSave, ReplacesTheDestinationContents)
{
  EqAudioProcessor p;
  // Fills the block with 23 bytes first; the comparison below shows that the save replaces them
  // rather than appending.
  juce::MemoryBlock data("left over from the host", 23);
  p.getStateInformation(data);
  EXPECT_EQ(std::vector<char>(static_cast<const char*>(data.getData()),
                              static_cast<const char*>(data.getData()) + data.getSize()),
            saved(p));
}

// JUCE copies parameter values into the tree on a 10 Hz timer; a host that saves right after a
// change (no message loop in between, as here) must still get the new value.
TEST(StateSave, CarriesAChangeMadeJustBeforeTheSave)
{
  EqAudioProcessor source;
  setParameter(source, ParameterIds::inputGain, 7.5f);
  EqAudioProcessor copy;
  // The copy is fresh, so an input gain of 7.5 can only come from the block.
  restore(copy, saved(source));
  EXPECT_FLOAT_EQ(raw(copy, ParameterIds::inputGain), 7.5f);
}

TEST(StateRestore, RoundTripThroughASecondInstance)
{
  EqAudioProcessor source;
  setParameter(source, ParameterIds::boost, 72.3f);
  setParameter(source, ParameterIds::inputGain, -3.0f);
  setParameter(source, ParameterIds::outputGain, 6.0f);
  setParameter(source, ParameterIds::engaged, 0.0f);
  // What the editor's size button does.
  source.apvts.state.setProperty(StateProperties::size, 0.5, nullptr);
  source.editorScale = 0.5;
  const auto bytes = saved(source);

  EqAudioProcessor copy;
  // Loads a 19-slot bank at the copy's current boost, so the restore has slots to move between.
  copy.engine.setModels(constantModelBank(), raw(copy, ParameterIds::boost));
  restore(copy, bytes);

  // Values cross the block as text, so boost is compared within 1e-4 rather than exactly.
  EXPECT_NEAR(raw(copy, ParameterIds::boost), 72.3f, 1e-4f);
  EXPECT_FLOAT_EQ(raw(copy, ParameterIds::inputGain), -3.0f);
  EXPECT_FLOAT_EQ(raw(copy, ParameterIds::outputGain), 6.0f);
  EXPECT_FLOAT_EQ(raw(copy, ParameterIds::engaged), 0.0f);
  EXPECT_EQ(copy.editorScale, 0.5);
  // With 19 slots, boost 72.3 maps to slot 13, just as 50 maps to 9 and 100 to 18 in the tests
  // below.
  EXPECT_EQ(copy.engine.targetModelIndex.load(), 13);
  // The source's fresh tree named its preset Default, and the preset manager reports the name from
  // the restored tree.
  EXPECT_EQ(copy.presetManager->currentPreset.getValue().toString(), "Default");
  // Saving the restored state again gives identical bytes, size 0.5 included.
  EXPECT_EQ(saved(copy), bytes) << "the restored instance saves the same block";
}

TEST(StateRestore, EngineMovesToTheRestoredSlotWithOneCrossfade)
{
  EqAudioProcessor source;
  // Boost 100 selects the last slot, 18, whose constant model outputs 19.
  setParameter(source, ParameterIds::boost, 100.0f);
  const auto bytes = saved(source);

  EqAudioProcessor p;
  p.engine.setModels(constantModelBank(), raw(p, ParameterIds::boost));
  constexpr int block = 480;
  // At 48 kHz, 480 samples make 10 ms per block.
  p.engine.prepare(48000.0, block, block);
  std::vector<double> in(block, 0.0), out(block, 0.0);
  // One block at boost 50 settles the engine on slot 9 before the restore.
  p.engine.process(in.data(), out.data(), block);
  ASSERT_EQ(out.back(), 10.0) << "slot 9 outputs 10";

  restore(p, bytes);
  EXPECT_EQ(p.engine.targetModelIndex.load(), 18);
  EXPECT_EQ(p.engine.currentModelIndex, 9) << "the audio thread makes the switch";

  int crossfadesStarted = 0;
  bool wasCrossfading = false;
  for (int i = 0; i < 40; ++i) // 0.4 s: twice the crossfade
  {
    p.engine.process(in.data(), out.data(), block);
    // Counts rising edges of crossfading, so one long fade counts once and any second fade would
    // count again.
    if (p.engine.crossfading && !wasCrossfading)
      ++crossfadesStarted;
    wasCrossfading = p.engine.crossfading;
    if (i == 0)
    {
      EXPECT_LT(out.back(), 19.0) << "the first block after the restore is still fading";
    }
  }
  EXPECT_EQ(crossfadesStarted, 1);
  EXPECT_EQ(p.engine.currentModelIndex, 18);
  // Once the fade ends, the output is the slot-18 model's constant alone.
  EXPECT_EQ(out.back(), 19.0);
}

TEST(StateRestore, SlotFollowsAnUnchangedBoost)
{
  // The parameter listener stays silent when boost keeps its value; the restore still sets the slot.
  EqAudioProcessor p;
  p.engine.setModels(constantModelBank(), 50.0f);
  // Forces a target that disagrees with boost 50, so only the restore can bring it back to 9.
  p.engine.targetModelIndex.store(3);
  // Restoring the processor's own block leaves boost at 50.
  restore(p, saved(p));
  EXPECT_EQ(p.engine.targetModelIndex.load(), 9);
}

TEST(StateRestore, SizeGivesTheEditorScale)
{
  struct Case
  {
    const char* size;
    double scale;
  };
  // These cases pin the thresholds: 0.9 and 1.0 give 1.0, 0.7 to 0.875 give 0.75, and 0.625 and
  // below give 0.5. Both midpoints go to the smaller scale.
  const Case cases[] = {{"0.9", 1.0},  {"1.0", 1.0},  {"0.875", 0.75}, {"0.7", 0.75}, {"0.75", 0.75},
                        {"0.625", 0.5}, {"0.5", 0.5}, {"0.1", 0.5},    {"0.0", 0.5}};
  for (const auto& c : cases)
  {
    EqAudioProcessor p;
    // The block's root carries only size, with no preset name or version.
    restore(p, block(stateText("Marrowick", std::string("size=\"") + c.size + "\"")));
    EXPECT_EQ(p.editorScale, c.scale) << "size " << c.size;
    // The tree keeps size as the saved text, so "0.9" stays 0.9 even though the scale snaps to a
    // step.
    EXPECT_EQ(p.apvts.state.getProperty(StateProperties::size).toString(), c.size) << "kept as saved";
  }
}

TEST(StateRestore, BlockWithoutSizeGainsItAndKeepsTheEditorScale)
{
  EqAudioProcessor p;
  p.editorScale = 1.0;
  p.apvts.state.setProperty(StateProperties::size, 1.0, nullptr);
  restore(p, block(stateText("Marrowick", "presetName=\"Default\" version=\"1.0.0\"")));
  // With no size in the block, editorScale keeps its 1.0 from before, yet the tree now holds size
  // 0.75. The next save writes it after the other attributes.
  EXPECT_EQ(p.editorScale, 1.0);
  EXPECT_EQ(static_cast<double>(p.apvts.state.getProperty(StateProperties::size)), 0.75);
  const auto next = textOf(saved(p));
  EXPECT_NE(next.find("<Marrowick presetName=\"Default\" version=\"1.0.0\" size=\"0.75\">"), std::string::npos)
    << next;
}

TEST(StateRestore, ReplacesTheWholeTree)
{
  EqAudioProcessor p;
  // extra is a property the processor never reads, yet it survives. The fresh tree's presetName
  // and version vanish because the block lacks them.
  restore(p, block(stateText("Marrowick", "size=\"1.0\" extra=\"kept\"", 20.0f)));
  const auto& state = p.apvts.state;
  EXPECT_FALSE(state.hasProperty(StateProperties::presetName));
  EXPECT_FALSE(state.hasProperty(StateProperties::version));
  EXPECT_EQ(state.getProperty("extra").toString(), "kept");
  EXPECT_FLOAT_EQ(raw(p, ParameterIds::boost), 20.0f);
  // size 1.0 from the block sets the scale.
  EXPECT_EQ(p.editorScale, 1.0);
}

TEST(StateRestore, TagMatchesInAnyLetterCase)
{
  for (const std::string tag : {"Marrowick", "MARROWICK", "marrowick", "mArRoWiCk"})
  {
    EqAudioProcessor p;
    restore(p, block(stateText(tag, "presetName=\"Crunch\"", 80.0f)));
    EXPECT_FLOAT_EQ(raw(p, ParameterIds::boost), 80.0f) << tag;
    EXPECT_EQ(p.apvts.state.getType().toString().toStdString(), tag) << "the tree takes the tag as written";
  }
}

TEST(StateRestore, LengthBeyondTheBlockReadsOnlyThePresentBytes)
{
  const auto text = stateText("Marrowick", "presetName=\"Far\"", 61.0f);
  // One past the text, 1 MiB and INT_MAX all exceed the bytes present. Each restore must read only
  // what is there and still take the whole text.
  for (const std::int64_t length : {static_cast<std::int64_t>(text.size()) + 1, std::int64_t{1} << 20,
                                    std::int64_t{INT_MAX}})
  {
    EqAudioProcessor p;
    restore(p, block(text, length));
    EXPECT_FLOAT_EQ(raw(p, ParameterIds::boost), 61.0f) << length;
    EXPECT_EQ(p.presetManager->currentPreset.getValue().toString(), "Far");
  }
}

TEST(StateRestore, RefusedBlocksChangeNothing)
{
  const auto good = stateText("Marrowick", "presetName=\"Taken\"", 90.0f);
  auto headerOnly = block(good);
  // Leaves the magic and length in place but no text.
  headerOnly.resize(8);
  auto withoutTerminator = block(good);
  // Halving cuts both the text and the zero while the header still claims the full length.
  withoutTerminator.resize(withoutTerminator.size() / 2);
  auto zeroFirst = block(good);
  zeroFirst[8] = '\0';
  auto notANumber = good;
  notANumber.replace(good.find("value=\"90.0\""), 12, "value=\"nan\"");
  auto hugeExponent = good;
  hugeExponent.replace(good.find("value=\"90.0\""), 12, "value=\"1e2530001759\"");
  auto notANumberUnderAnotherTag = good;
  // The 31 characters run from the engaged PARAM element's start through its value. After the
  // replacement, the NaN sits under a tag other than PARAM.
  notANumberUnderAnotherTag.replace(good.find("<PARAM id=\"engaged\" value=\"1.0\""), 31,
                                    "<PATAM id=\"engaged\" value=\"nan\"");
  // Builds a text whose preset name has the given bytes placed between "Ta" and "ken".
  const auto inName = [&good](const std::string& bytes) {
    auto text = good;
    return text.replace(good.find("Taken"), 5, "Ta" + bytes + "ken");
  };
  auto instructionInside = good;
  // Inserts a processing instruction and text just before the root's closing tag.
  instructionInside.insert(good.rfind("</Marrowick"), "<?pi x?>text");
  auto badClosingTag = good;
  // Keeps the first two letters of the closing tag's name and puts two bytes after them.
  badClosingTag.replace(good.rfind("Marrowick"), 2, "Ma\xff\x02");

  struct Case
  {
    const char* name;
    std::vector<char> bytes;
  };
  const Case cases[] = {
    {"no bytes", {}},
    {"header only, 8 bytes", headerOnly},
    {"wrong magic", block(good, -1, 0x3f324356)},
    {"magic byte-swapped", block(good, -1, 0x56433221)},
    {"length 0", block(good, 0)},
    {"length -1", block(good, 0xffffffff)},
    {"length INT_MIN", block(good, 0x80000000)},
    {"9 bytes, length 1, a zero byte", block("", 1)},
    {"text starting with a zero byte", zeroFirst},
    {"not XML", block("hello, host")},
    {"only the declaration", block("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")},
    {"another root tag", block(stateText("PluginState", "presetName=\"Taken\""))},
    {"the tree inside another root", block("<PluginState>" + good.substr(good.find("<Marrowick")) + "</PluginState>")},
    {"a longer tag", block(stateText("MarrowickX", "presetName=\"Taken\""))},
    {"truncated text", block(good.substr(0, good.size() / 2))},
    {"cut after the root's tag name", block(good.substr(0, good.find(" presetName")))},
    {"cut at an attribute's opening quote", block(good.substr(0, good.find("Taken")))},
    {"cut inside the closing tag", block(good.substr(0, good.size() - 3))},
    {"truncated block, length as before", withoutTerminator},
    {"parameter value not a number", block(notANumber)},
    {"parameter value not a number under another tag", block(notANumberUnderAnotherTag)},
    {"parameter value with an exponent of ten digits", block(hugeExponent)},
    {"size with an exponent of ten digits", block(stateText("Marrowick", "size=\"1e2530001759\""))},
    // JUCE's parser would loop forever.
    {"a processing instruction and text inside the tree", block(instructionInside)},
    // References JUCE's parser reads past the text's end on, or turns into bad UTF-8, or expands.
    {"an unterminated hexadecimal reference at the end", block(good + "&#x")},
    {"a reference past U+10FFFF", block(inName("&#x110000;"))},
    {"a reference to a surrogate", block(inName("&#55296;"))},
    {"a reference to the zero character", block(inName("&#0;"))},
    {"an entity the document declares", block(inName("&name;"))},
    {"a lone ampersand", block(inName("&"))},
    // Not UTF-8: JUCE's parser would read past the text's end.
    {"a byte that starts no UTF-8 sequence", block(inName("\xff"))},
    {"a continuation byte with no lead", block(inName("\x80"))},
    {"a sequence cut short", block(inName("\xe2\x82"))},
    {"a code point past U+10FFFF", block(inName("\xf4\x90\x80\x80"))},
    {"a five-byte sequence", block(inName("\xf8\x88\x80\x80\x80"))},
    {"an overlong form", block(inName("\xc0\xaf"))},
    {"an overlong three-byte form", block(inName("\xe0\x80\xaf"))},
    {"a surrogate", block(inName("\xed\xa0\x80"))},
    {"a bad sequence in the closing tag", block(badClosingTag)},
    {"a sequence cut short by the text's end", block(good + "\xe2\x82")},
  };
  for (const auto& c : cases)
  {
    // Each case gets a fresh processor with a model bank and a non-default state, so even a
    // partial restore would show in the Snapshot.
    EqAudioProcessor p;
    p.engine.setModels(constantModelBank(), 50.0f);
    moveAwayFromDefaults(p);
    const Snapshot before(p);
    restore(p, c.bytes);
    EXPECT_TRUE(Snapshot(p) == before) << c.name;
  }
}

TEST(StateRestore, MultiByteTextIsTaken)
{
  EqAudioProcessor p;
  // The preset name holds UTF-8 sequences of two, three and four bytes.
  restore(p, block(stateText("Marrowick", "presetName=\"Cr\xc3\xa8me \xe2\x82\xac \xf0\x9f\x8e\xb8\"", 70.0f)));
  EXPECT_FLOAT_EQ(raw(p, ParameterIds::boost), 70.0f);
  EXPECT_EQ(p.presetManager->currentPreset.getValue().toString(), juce::String::fromUTF8("Cr\xc3\xa8me \xe2\x82\xac \xf0\x9f\x8e\xb8"));
}

TEST(StateRestore, PredefinedEntitiesAndCharacterReferencesAreTaken)
{
  EqAudioProcessor p;
  // Covers the five predefined entities, a decimal reference, and hexadecimal references written
  // with both x and X.
  restore(p, block(stateText("Marrowick", "presetName=\"a&amp;b&lt;&gt;&quot;&apos;&#10;&#xe9;&#X1F3B8;\"", 65.0f)));
  EXPECT_FLOAT_EQ(raw(p, ParameterIds::boost), 65.0f);
  EXPECT_EQ(p.presetManager->currentPreset.getValue().toString(),
            juce::String::fromUTF8("a&b<>\"'\n\xc3\xa9\xf0\x9f\x8e\xb8"));
}

TEST(StateRestore, NullDataIsRefused)
{
  EqAudioProcessor p;
  const Snapshot before(p);
  // A null pointer is refused even with a size of 100.
  p.setStateInformation(nullptr, 100);
  EXPECT_TRUE(Snapshot(p) == before);
}
