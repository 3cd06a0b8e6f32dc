/*
 * Tests the slimmable WaveNet, which wraps a full WaveNet and can switch each layer array to fewer
 * channels. SetSlimmableSize maps a size to one allowed count per array and builds that narrow
 * model on the calling thread into a staged slot, read here with atomic_load. The next process
 * call adopts the staged model as _active_model, and the model it replaced is kept until the next
 * control call (SetSlimmableSize or Reset) frees it. Models built from slim_fixture arrays are
 * compared with a plain WaveNet of the same config, and checked for refusals and for allocations
 * on the audio path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "nam/wavenet/model.h"
#include "nam/wavenet/slimmable_wavenet.h"
#include "support/alloc_counter.h"
#include "tests/nam/slim_fixture.h"
#include "tests/nam/wavenet_fixture.h"

namespace
{
using nam::slimmable_wavenet::SlimmableWavenet;
using nam::slimmable_wavenet::SlimmableWavenetConfig;
using slim_test::Array;

std::unique_ptr<nam::DSP> create(const nlohmann::json& config, std::vector<float> weights)
{
  // Creation goes through SlimmableWavenetConfig at 48 kHz, so the tests exercise both its list
  // checks and the full model's weight count check.
  return SlimmableWavenetConfig(config, 48000.0).create(std::move(weights), 48000.0);
}

std::unique_ptr<nam::DSP> create(const std::vector<Array>& arrays, unsigned seed = 1)
{
  // Weights are drawn block by block in the fixture's order; the seed picks their values.
  return create(slim_test::config(arrays), slim_test::full_weights(arrays, seed));
}

SlimmableWavenet& slim(const std::unique_ptr<nam::DSP>& model)
{
  // A reference dynamic_cast throws std::bad_cast when the model is of another type, which fails
  // the test.
  return dynamic_cast<SlimmableWavenet&>(*model);
}

const nam::wavenet::WaveNet& wavenet(const std::shared_ptr<nam::DSP>& model)
{
  return dynamic_cast<const nam::wavenet::WaveNet&>(*model);
}

std::shared_ptr<SlimmableWavenet::StagedSlimModel> staged(SlimmableWavenet& model)
{
  // _staged is a shared_ptr handed between threads, so the tests read it through std::atomic_load.
  return std::atomic_load(&model._staged);
}

// One mono block whose buffers exist before it is processed.
class Block
{
public:
  // The buffers exist in the Block before process runs, so an allocation counter around this call
  // sees only what process itself does.
  void process(nam::DSP& model)
  {
    double* i = _in.data();
    double* o = _out.data();
    model.process(&i, &o, static_cast<int>(_in.size()));
  }

private:
  // 16 frames of constant 0.25 on one channel.
  std::vector<double> _in = std::vector<double>(16, 0.25);
  std::vector<double> _out = std::vector<double>(16, 0.0);
};

void process_block(nam::DSP& model)
{
  // A temporary block is enough wherever allocations are not being counted.
  Block().process(model);
}

// The default list {2, 4, 8} on one 8-channel array gives two breakpoints, 1/3 and 2/3.
Array eight_channels(const nlohmann::json& slimmable = slim_test::uniform({2, 4, 8}))
{
  Array a;
  a.channels = 8;
  a.bottleneck = 8;
  a.slimmable = slimmable;
  return a;
}

// 8 channels into 4: the second array's input and the first array's head follow its width.
std::vector<Array> eight_into_four()
{
  // Only the first array has a list, {4, 8}, so the size chooses between widths {4, 4} and {8, 4}.
  Array first = eight_channels(slim_test::uniform({4, 8}));
  first.head_size = 4;
  Array second;
  second.input_size = 8;
  second.channels = 4;
  second.bottleneck = 4;
  return {first, second};
}

TEST(SlimmableWavenet, SizeChoosesOneAllowedCountPerArray)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case
  {
    double size;
    int channels;
  };
  // With breakpoints 1/3 and 2/3, 0.34 is above 1/3 and picks 4, 0.6666 is just below 2/3 and
  // stays at 4, and 0.7 picks 8. Negative values, NaN and -inf give the narrowest width; values
  // above 1 and +inf give the full width.
  const Case cases[] = {{0.0, 2}, {0.3, 2}, {0.34, 4}, {0.5, 4}, {0.7, 8},   {1.0, 8},
                        {1.5, 8}, {-0.2, 2}, {nan, 2}, {inf, 8}, {-inf, 2}, {0.6666, 4}};
  auto model = create({eight_channels()});
  model->Reset(48000.0, 16);
  EXPECT_EQ(slim(model).GetSlimmableSizeBreakpoints(), (std::vector<double>{1.0 / 3.0, 2.0 / 3.0}));
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.size);
    slim(model).SetSlimmableSize(c.size);
    // A new width is adopted only by process, so each case runs a block before checking.
    process_block(*model);
    EXPECT_EQ(slim(model)._active_channels, std::vector<int>{c.channels});
    // The first array's _rechannel output count shows the active model really has that width.
    EXPECT_EQ(wavenet(slim(model)._active_model)._layer_arrays[0]._rechannel.get_out_channels(), c.channels);
  }
}

TEST(SlimmableWavenet, ArraysWithoutAListKeepTheirWidthAndFollowTheirInput)
{
  const auto arrays = eight_into_four();
  struct Case
  {
    const char* name;
    bool present;
    nlohmann::json slimmable;
  };
  // Every form the second array's entry can take without a usable list: missing, null, a bare
  // string, an empty list and a single entry. Each must leave that array fixed at 4.
  const Case cases[] = {
    {"absent", false, nullptr},
    {"null", true, nullptr},
    {"a string", true, "slice_channels_uniform"},
    {"an empty list", true, slim_test::uniform({})},
    {"one entry", true, slim_test::uniform({4})},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto json = slim_test::config(arrays);
    if (c.present)
      json["layers"][1]["slimmable"] = c.slimmable;
    auto model = create(json, slim_test::full_weights(arrays, 2));
    // Only the first array's list {4, 8} counts, giving one breakpoint at 0.5.
    EXPECT_EQ(slim(model).GetSlimmableSizeBreakpoints(), std::vector<double>{0.5});
    model->Reset(48000.0, 16);
    slim(model).SetSlimmableSize(0.2);
    process_block(*model);
    EXPECT_EQ(slim(model)._active_channels, (std::vector<int>{4, 4}));
    // The second array's _rechannel input follows the first array's active width, 4 here.
    EXPECT_EQ(wavenet(slim(model)._active_model)._layer_arrays[1]._rechannel.get_in_channels(), 4);
  }
}

TEST(SlimmableWavenet, AMethodWithoutAListAllowsEveryCountUpToTheChannels)
{
  // A method with no kwargs allows every count from 1 to 8, so the breakpoints are i/8 for i from
  // 1 to 7, and size 0 picks 1 channel.
  auto model = create({eight_channels({{"method", "slice_channels_uniform"}})});
  std::vector<double> eighths;
  for (int i = 1; i < 8; ++i)
    eighths.push_back(i / 8.0);
  EXPECT_EQ(slim(model).GetSlimmableSizeBreakpoints(), eighths);
  model->Reset(48000.0, 16);
  slim(model).SetSlimmableSize(0.0);
  process_block(*model);
  EXPECT_EQ(slim(model)._active_channels, std::vector<int>{1});
}

TEST(SlimmableWavenet, CreationChecksTheLists)
{
  // Builds the two-array config with both arrays' slimmable entries replaced.
  const auto two_arrays = [](const nlohmann::json& first, const nlohmann::json& second) {
    auto arrays = eight_into_four();
    auto json = slim_test::config(arrays);
    json["layers"][0]["slimmable"] = first;
    json["layers"][1]["slimmable"] = second;
    return json;
  };
  auto with_head = slim_test::config({eight_channels()});
  // Adds a post-stack head to the config, which creation must refuse.
  with_head["head"] = {{"channels", 2}, {"out_channels", 1}, {"kernel_sizes", {1}}, {"activation", "Tanh"}};
  struct Case
  {
    const char* name;
    nlohmann::json config;
    std::string message;
  };
  // Each config must throw exactly this message. The weights passed are empty, so these checks
  // must come before any weight is read.
  const Case cases[] = {
    {"descending", slim_test::config({eight_channels(slim_test::uniform({8, 4}))}),
     "SlimmableWavenet: allowed_channels must be sorted ascending"},
    {"repeated", slim_test::config({eight_channels(slim_test::uniform({4, 4, 8}))}),
     "SlimmableWavenet: allowed_channels must be sorted ascending"},
    {"last below the channels", slim_test::config({eight_channels(slim_test::uniform({2, 4}))}),
     "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array"},
    {"two empty lists", two_arrays(slim_test::uniform({}), slim_test::uniform({})),
     "SlimmableWavenet: at least one layer array must have allowed_channels"},
    {"second array without a method", two_arrays(slim_test::uniform({4, 8}), nlohmann::json::object()),
     "SlimmableWavenet: unsupported slimmable method ''"},
    {"second array with another method", two_arrays(slim_test::uniform({4, 8}), {{"method", "width"}}),
     "SlimmableWavenet: unsupported slimmable method 'width'"},
    {"post-stack head", with_head, "SlimmableWavenet: post-stack head is not supported"},
  };
  for (const auto& c : cases)
  {
    try
    {
      create(c.config, {});
      ADD_FAILURE() << c.name << ": created";
    }
    catch (const std::runtime_error& e)
    {
      EXPECT_EQ(e.what(), c.message) << c.name;
    }
  }

  // Built directly, the object also checks that there is one list per array.
  const std::vector<Array> one_array = {eight_channels()};
  try
  {
    // Direct construction skips the config parser, so the constructor itself must refuse two lists
    // for one array.
    SlimmableWavenet(nam::wavenet::parse_config_json(slim_test::config(one_array), 48000.0).layer_array_params, {{2, 8}, {}}, 1, 1.0f,
                     false, nullptr, slim_test::full_weights(one_array, 1), 48000.0);
    ADD_FAILURE() << "two lists for one array";
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_EQ(e.what(),
              std::string("SlimmableWavenet: per_array_allowed_channels size must match number of layer arrays"));
  }

  // An entry that is not a number is the JSON library's type error.
  auto text_entry = slim_test::config({eight_channels()});
  // The entry "8" is a JSON string, so reading the list as numbers throws nlohmann's type_error
  // rather than runtime_error.
  text_entry["layers"][0]["slimmable"]["kwargs"]["allowed_channels"] = {4, "8"};
  try
  {
    create(text_entry, {});
    ADD_FAILURE() << "a text entry was accepted";
  }
  catch (const nlohmann::json::type_error& e)
  {
    EXPECT_NE(std::string(e.what()).find("type must be number, but is string"), std::string::npos) << e.what();
  }

  // The full model is built at creation, with the plain WaveNet's weight count check.
  auto short_weights = slim_test::full_weights(one_array, 3);
  // One weight short of the full model's count must fail at creation.
  short_weights.pop_back();
  try
  {
    create(slim_test::config(one_array), short_weights);
    ADD_FAILURE() << "too few weights accepted";
  }
  catch (const std::runtime_error& e)
  {
    // Only the message prefix is checked; the counts that follow depend on the config.
    EXPECT_EQ(std::string(e.what()).rfind("Weight mismatch: provided ", 0), 0u) << e.what();
  }
}

TEST(SlimmableWavenet, UntilASizeIsSetItIsTheFullWaveNetBitForBit)
{
  auto arrays = eight_into_four();
  // The gating modes and a FiLM site make the comparison cover more than the default layers.
  arrays[0].gating = "gated";
  arrays[0].films[3] = 2;
  arrays[1].gating = "blended";
  const auto weights = slim_test::full_weights(arrays, 4);
  const auto json = slim_test::config(arrays);
  const auto signal_floats = wavenet_test::random_weights(400, 9, 0.8f);
  const std::vector<double> signal(signal_floats.begin(), signal_floats.end());

  // The reference is the plain WaveNet on the same config and weights, run in 64-frame blocks.
  auto reference = wavenet_test::general(json, weights);
  reference->Reset(48000.0, 64);
  const auto want = wavenet_test::run(*reference, signal, 64);
  // A near-silent output could match by chance, so the reference must peak above 1e-3.
  ASSERT_GT(wavenet_test::peak(want), 1e-3);
  // The configuration may also sit under "model".
  for (const auto& config : {json, nlohmann::json{{"model", json}}})
  {
    auto model = create(config, weights);
    EXPECT_EQ(model->_in_channels, 1);
    EXPECT_EQ(model->_out_channels, 1);
    model->Reset(48000.0, 64);
    // The comparison is exact, with no tolerance: with no size set, the slimmable model must
    // compute what the plain WaveNet does.
    EXPECT_EQ(wavenet_test::run(*model, signal, 64), want);
  }
}

TEST(SlimmableWavenet, NarrowBottleneckFollowsTheChannelsWhenThereIsALayer1x1)
{
  struct Case
  {
    int channels, bottleneck;
    bool layer1x1;
    int kept, expected_bottleneck;
  };
  // With layer1x1, the narrow bottleneck is max(1, kept * bottleneck / channels) in integer
  // division: 3*16/8 = 6, 1*4/8 = 0 raised to 1, 3*4/8 = 1, 4*4/8 = 2. Without layer1x1 it equals
  // kept.
  const Case cases[] = {{8, 16, true, 3, 6}, {8, 4, true, 1, 1}, {8, 4, true, 3, 1}, {8, 4, true, 4, 2},
                        {8, 8, false, 3, 3}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.channels) + "/" + std::to_string(c.bottleneck) + " kept " + std::to_string(c.kept));
    Array a = eight_channels(slim_test::uniform({c.kept, c.channels}));
    a.channels = c.channels;
    a.bottleneck = c.bottleneck;
    a.layer1x1 = c.layer1x1;
    auto model = create({a});
    // _create_wavenet_for_channels builds the narrow model directly, with no staging.
    const std::shared_ptr<nam::DSP> narrow = slim(model)._create_wavenet_for_channels({c.kept});
    EXPECT_EQ(wavenet(narrow)._layer_arrays[0]._layers[0]._bottleneck, c.expected_bottleneck);
  }
}

TEST(SlimmableWavenet, OnlyANewWidthIsBuiltAndTheActiveWidthDropsAWaitingOne)
{
  auto model = create({eight_channels()});
  auto& s = slim(model);
  model->Reset(44100.0, 16);
  const auto full = s._active_model;

  // Size 0 stages the 2-channel model without adopting it; _active_model stays the full one until
  // a block runs.
  s.SetSlimmableSize(0.0);
  const auto two = staged(s);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->channels, std::vector<int>{2});
  // Built on this thread and prepared with the recorded rate and size.
  EXPECT_EQ(two->model->_max_buffer_size, 16);
  // A staged model gets the rate and block size of the last Reset, here 44100 and 16.
  EXPECT_EQ(two->model->_external_sample_rate, 44100.0);
  EXPECT_EQ(s._active_model, full);

  // 0.2 maps to the same 2 channels that are already staged, so the staged pointer must not
  // change.
  s.SetSlimmableSize(0.2);
  EXPECT_EQ(staged(s), two) << "the width already waiting was built again";
  s.SetSlimmableSize(1.0);
  EXPECT_EQ(staged(s), nullptr) << "asking for the active width keeps a waiting model";
  // 0.5 picks 4 channels, which is neither active nor staged, so a new model is built.
  s.SetSlimmableSize(0.5);
  const auto four = staged(s);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->channels, std::vector<int>{4});

  // Reset and the prewarm flag reach the waiting model as well.
  model->Reset(48000.0, 32);
  // Reset reaches both the staged model and the active one, so whichever runs next has the new
  // block size.
  EXPECT_EQ(four->model->_max_buffer_size, 32);
  EXPECT_EQ(s._active_model->_max_buffer_size, 32);
  model->SetPrewarmOnReset(false);
  EXPECT_FALSE(four->model->_prewarm_on_reset);
  EXPECT_FALSE(s._active_model->_prewarm_on_reset);

  // The block adopts the staged 4-channel model and empties the slot.
  process_block(*model);
  EXPECT_EQ(s._active_channels, std::vector<int>{4});
  EXPECT_EQ(staged(s), nullptr);
  // Models built later take the flag too.
  s.SetSlimmableSize(0.0);
  // A model built after SetPrewarmOnReset(false) also carries the flag.
  EXPECT_FALSE(staged(s)->model->_prewarm_on_reset);
}

TEST(SlimmableWavenet, PrewarmIsLeftToTheInnerModels)
{
  auto model = create({eight_channels()});
  // The wrapper reports no prewarm samples itself; its active model supplies them after Reset.
  EXPECT_EQ(model->GetPrewarmSamples(), 0);
  model->Reset(48000.0, 16);
  // Kernels 3 and 2 at dilations 1 and 2: 2 + 2, plus the head's 0 and the leading 1.
  EXPECT_EQ(slim(model)._active_model->GetPrewarmSamples(), 5);
}

TEST(SlimmableWavenet, AFailedRequestChangesNothing)
{
  // The second array's head 1x1 feeds 4 head rows whatever its width, so narrowing that array
  // gives a model the plain WaveNet refuses; narrowing only the first array works.
  auto arrays = eight_into_four();
  // The first array has five counts, so sizes can reach 6 or 7 channels while the second array
  // stays at 4.
  arrays[0].slimmable = slim_test::uniform({2, 4, 6, 7, 8});
  arrays[1].head1x1 = true;
  arrays[1].head1x1_out = 4;
  arrays[1].bottleneck = 6;
  arrays[1].slimmable = slim_test::uniform({2, 4});
  auto model = create(arrays);
  auto& s = slim(model);
  model->Reset(48000.0, 16);

  s.SetSlimmableSize(0.5); // {6, 4}
  const auto waiting = staged(s);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->channels, (std::vector<int>{6, 4}));
  try
  {
    // The build fails in the plain WaveNet's shape check, before the staged slot is touched.
    s.SetSlimmableSize(0.2); // {2, 2}
    ADD_FAILURE() << "narrowed the head 1x1 array";
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_EQ(std::string(e.what()).rfind("head input channels of layer 1", 0), 0u) << e.what();
  }
  // The failed build keeps the previously staged model and the active widths.
  EXPECT_EQ(staged(s), waiting);
  EXPECT_EQ(s._active_channels, (std::vector<int>{8, 4}));
  // Still consistent afterwards: the waiting width counts as waiting, not as failed.
  s.SetSlimmableSize(0.55);
  EXPECT_EQ(staged(s), waiting);
  process_block(*model);
  EXPECT_EQ(s._active_channels, (std::vector<int>{6, 4}));
  // 0.5 now names the active width, so nothing stays staged.
  s.SetSlimmableSize(0.5);
  EXPECT_EQ(staged(s), nullptr);
}

TEST(SlimmableWavenet, TheAudioThreadNeverFreesAModel)
{
  auto model = create({eight_channels()});
  auto& s = slim(model);
  model->Reset(48000.0, 16);
  // A weak_ptr watches the replaced model without keeping it alive, so expired() shows exactly
  // when it is freed.
  std::weak_ptr<nam::DSP> replaced;
  // Each control call frees the model that the block before it replaced, and stages the next.
  const struct
  {
    void (*free_point)(nam::DSP&, SlimmableWavenet&);
    const char* name;
  } steps[] = {
    {[](nam::DSP&, SlimmableWavenet& m) { m.SetSlimmableSize(0.5); }, "next SetSlimmableSize"},
    {[](nam::DSP& m, SlimmableWavenet&) { m.Reset(48000.0, 16); }, "Reset"},
  };
  // Stage a width so that the first block has a model to adopt.
  s.SetSlimmableSize(0.0);
  for (const auto& step : steps)
  {
    SCOPED_TRACE(step.name);
    ASSERT_NE(staged(s), nullptr);
    replaced = s._active_model;
    Block block;
    {
      // Counts allocations and frees during the block; adopting the staged model must do neither.
      AllocationCounter counter;
      block.process(*model);
      EXPECT_EQ(counter.count(), 0u);
      EXPECT_EQ(counter.frees(), 0u);
    }
    EXPECT_NE(s._active_model, replaced.lock());
    // The block's copy of the old model is still held, so its memory was not released on the audio
    // path.
    EXPECT_FALSE(replaced.expired()) << "the replaced model was freed in process";
    // The control call releases the replaced model. In the first step it also stages 0.5, so the
    // Reset step has a model to adopt.
    step.free_point(*model, s);
    EXPECT_TRUE(replaced.expired()) << "the replaced model outlived the control call";
  }
  // Adopting, then a block with nothing waiting: no frees; destruction frees the replaced model.
  s.SetSlimmableSize(0.0);
  replaced = s._active_model;
  Block block;
  {
    AllocationCounter counter;
    block.process(*model);
    block.process(*model);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
  }
  EXPECT_FALSE(replaced.expired());
  // Destroying the wrapper frees the model it was holding back.
  model.reset();
  EXPECT_TRUE(replaced.expired());
}

// Entries below 1 are not refused: a zero-width array leaves only its biases, and the model must
// still stay inside its buffers (run under ASan). Where the next array's head inputs cannot
// follow, the plain WaveNet's own shape check refuses the request.
TEST(SlimmableWavenet, ZeroWidthArraysRunOrAreRefused)
{
  for (const bool layer1x1 : {false, true})
    for (const bool narrow_second : {false, true})
    {
      SCOPED_TRACE(std::string(layer1x1 ? "layer 1x1" : "no layer 1x1") + (narrow_second ? ", both narrowed" : ""));
      auto arrays = eight_into_four();
      // With {0, 8}, size 0 asks for a zero-width first array.
      arrays[0].slimmable = slim_test::uniform({0, 8});
      arrays[0].layer1x1 = layer1x1;
      arrays[1].layer1x1 = layer1x1;
      if (narrow_second)
        arrays[1].slimmable = slim_test::uniform({0, 4});
      auto model = create(arrays);
      model->Reset(48000.0, 16);
      const std::vector<int> zero = {0, narrow_second ? 0 : 4};
      // Only this combination is refused; the other three must build and run.
      if (layer1x1 && narrow_second)
      {
        EXPECT_THROW(slim(model).SetSlimmableSize(0.0), std::runtime_error);
        continue;
      }
      slim(model).SetSlimmableSize(0.0);
      // 64 frames of 0.5 in 16-frame blocks; the first block adopts the zero-width model.
      std::vector<double> out = wavenet_test::run(*model, std::vector<double>(64, 0.5), 16);
      EXPECT_EQ(slim(model)._active_channels, zero);
      // Every sample must be finite, even when a whole array has zero width.
      for (double y : out)
        ASSERT_TRUE(std::isfinite(y));
    }
}
} // namespace
