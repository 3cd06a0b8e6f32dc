#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nam/wavenet/slimmable_wavenet.h"
#include "tests/nam/slim_fixture.h"
#include "tests/nam/wavenet_fixture.h"

// A narrowed model must be the plain WaveNet of the narrow widths whose every block holds the
// first rows and columns of the full block. The weights are random, so a wrong row, column or
// block order changes the output.
namespace
{
using slim_test::Array;

struct Case
{
  const char* name;
  std::vector<Array> arrays;
  std::vector<std::vector<int>> widths;
};

// Two arrays: 6 channels into 4; the first array's head feeds the second's head inputs (4 rows).
std::vector<Array> two_arrays(const std::string& gating)
{
  Array first;
  first.channels = 6;
  first.bottleneck = 4;
  first.head_size = 4;
  first.gating = gating;
  first.slimmable = slim_test::uniform({2, 3, 6});
  Array second;
  second.input_size = 6;
  second.channels = 4;
  second.bottleneck = 4;
  second.kernel_sizes = {2, 3, 1};
  second.dilations = {3, 1, 2};
  second.gating = gating;
  second.head_bias = true;
  second.slimmable = slim_test::uniform({2, 4});
  return {first, second};
}

std::vector<Case> cases()
{
  const std::vector<std::vector<int>> widths = {{3, 2}, {2, 4}, {6, 2}, {2, 2}};
  std::vector<Case> all;
  for (const std::string gating : {"none", "gated", "blended"})
  {
    auto plain = two_arrays(gating);
    all.push_back({"layer 1x1, no head 1x1", plain, widths});

    auto no_layer1x1 = two_arrays(gating);
    no_layer1x1[0].layer1x1 = false;
    no_layer1x1[0].bottleneck = 6;
    no_layer1x1[1].layer1x1 = false;
    all.push_back({"no layer 1x1", no_layer1x1, widths});

    auto head1x1 = two_arrays(gating);
    head1x1[0].head1x1 = true;
    head1x1[0].head1x1_out = 3;
    head1x1[0].head_bias = true;
    all.push_back({"head 1x1 in the first array", head1x1, widths});

    // Every FiLM site, with and without shift, in both arrays.
    auto films = head1x1;
    for (int site = 0; site < 8; ++site)
    {
      films[0].films[site] = 1 + site % 2;
      films[1].films[site] = site == 7 ? 0 : 2 - site % 2;
    }
    all.push_back({"every FiLM", films, widths});
  }
  // A bottleneck wider than the channels, and one that rounds down to 0 (raised to 1).
  auto wide = two_arrays("gated");
  wide[0].bottleneck = 10;
  wide[0].films[4] = 2;
  all.push_back({"bottleneck 10 over 6 channels", wide, {{3, 4}, {2, 2}}});
  auto thin = two_arrays("none");
  thin[0].bottleneck = 2;
  thin[0].films[5] = 2;
  all.push_back({"bottleneck 2 over 6 channels", thin, {{2, 4}, {3, 2}}});
  return all;
}

// What the plain WaveNet reads for a configuration, from its own leftover-weights message.
std::size_t weight_count(const nlohmann::json& config)
{
  try
  {
    wavenet_test::general(config, std::vector<float>(100000, 0.1f));
  }
  catch (const std::runtime_error& e)
  {
    const std::string prefix = "Weight mismatch: assigned ";
    const std::string text = e.what();
    if (text.rfind(prefix, 0) == 0)
      return std::stoul(text.substr(prefix.size()));
  }
  ADD_FAILURE() << "no weight count for " << config.dump();
  return 0;
}

std::vector<double> run_reset(nam::DSP& model, const std::vector<double>& signal)
{
  model.Reset(48000.0, 32);
  return wavenet_test::run(model, signal, 32);
}

TEST(SlimWeights, NarrowedModelIsThePlainWaveNetOfTheFirstRowsAndColumns)
{
  const auto signal_floats = wavenet_test::random_weights(300, 7, 0.8f);
  const std::vector<double> signal(signal_floats.begin(), signal_floats.end());
  unsigned seed = 1;
  for (const auto& c : cases())
    for (const auto& kept : c.widths)
    {
      SCOPED_TRACE(std::string(c.name) + ", gating " + c.arrays[0].gating + ", widths " + std::to_string(kept[0])
                   + "," + std::to_string(kept[1]));
      slim_test::WeightCutter cutter(seed);
      cutter.model(c.arrays, kept);
      ASSERT_EQ(slim_test::full_weights(c.arrays, seed++), cutter.full);

      nam::slimmable_wavenet::SlimmableWavenetConfig config(slim_test::config(c.arrays), 48000.0);
      auto model = config.create(cutter.full, 48000.0);
      auto& slim = dynamic_cast<nam::slimmable_wavenet::SlimmableWavenet&>(*model);
      auto cut = slim._create_wavenet_for_channels(kept);
      auto reference =
        wavenet_test::general(slim_test::config(slim_test::narrowed(c.arrays, kept)), cutter.kept);
      const auto want = run_reset(*reference, signal);
      ASSERT_GT(wavenet_test::peak(want), 1e-3);
      EXPECT_EQ(run_reset(*cut, signal), want);
    }
}

TEST(SlimWeights, BlocksTheCutCannotReadAreRefusedWhenNarrowing)
{
  struct Refusal
  {
    const char* message;
    void (*change)(Array&);
  };
  const Refusal refusals[] = {
    {"SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is not implemented)",
     [](Array& a) { a.head_kernel_size = 2; }},
    {"SlimmableWavenet: groups_input > 1 not supported", [](Array& a) { a.groups_input = 2; }},
    {"SlimmableWavenet: groups_input_mixin > 1 not supported",
     [](Array& a) {
       a.groups_input_mixin = 2;
       a.condition_size = 2;
     }},
    {"SlimmableWavenet: layer1x1 groups > 1 not supported", [](Array& a) { a.layer1x1_groups = 2; }},
    {"SlimmableWavenet: head1x1 groups > 1 not supported",
     [](Array& a) {
       a.head1x1 = true;
       a.head1x1_out = 2;
       a.head1x1_groups = 2;
     }},
    // The cut reads a FiLM as ungrouped; a grouped one would run it past the end of the weights.
    {"SlimmableWavenet: FiLM groups > 1 not supported",
     [](Array& a) {
       a.films[1] = 2;
       a.film_groups = 2;
       a.condition_size = 2;
     }},
  };
  for (const auto& r : refusals)
  {
    SCOPED_TRACE(r.message);
    Array a;
    a.slimmable = slim_test::uniform({2, 4});
    r.change(a);
    const int in_channels = a.condition_size;
    a.input_size = in_channels;
    const auto json = slim_test::config({a}, in_channels);
    const std::size_t count = weight_count(json);
    nam::slimmable_wavenet::SlimmableWavenetConfig config(json, 48000.0);
    auto model = config.create(wavenet_test::random_weights(count, 3), 48000.0);
    auto& slim = dynamic_cast<nam::slimmable_wavenet::SlimmableWavenet&>(*model);
    try
    {
      slim.SetSlimmableSize(0.0);
      ADD_FAILURE() << "narrowed";
    }
    catch (const std::runtime_error& e)
    {
      EXPECT_EQ(e.what(), std::string(r.message));
    }
    EXPECT_EQ(slim._active_channels, std::vector<int>{4});
    EXPECT_EQ(std::atomic_load(&slim._staged), nullptr);
    // The full width still needs no cut.
    slim.SetSlimmableSize(1.0);
    EXPECT_EQ(std::atomic_load(&slim._staged), nullptr);
  }
}
} // namespace
