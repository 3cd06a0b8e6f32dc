/*
 * Checks which configuration type the WaveNet entry returns for a given JSON: the fixed shape goes
 * to the fast config, near misses go to the general WaveNetConfig, and a slimmable method goes to
 * the slimmable config ahead of any shape check. It also checks that the entry is reachable
 * through the registry under "WaveNet", and which exception and message each malformed input
 * produces. Every configuration starts from a2_test::a2_config(channels), and each test edits a
 * copy of it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "nam/registry.h"
#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/a2_fast_model.h"
#include "nam/wavenet/entry.h"
#include "nam/wavenet/model.h"
#include "nam/wavenet/slimmable_wavenet.h"
#include "tests/nam/a2_fixture.h"

TEST(WaveNetEntry, RegisteredAtStartUp)
{
  // Found through the registry with no call into the entry earlier in this test, so the parser is
  // registered before the test body runs.
  const nam::ConfigParser* parser = nam::ConfigParserRegistry::instance().findParser("WaveNet");
  ASSERT_NE(parser, nullptr);
  const auto config = (*parser)(a2_test::a2_config(8), 48000.0);
  EXPECT_NE(dynamic_cast<const nam::wavenet::a2_fast::A2FastConfig*>(config.get()), nullptr);
}

TEST(WaveNetEntry, FixedShapeTakesTheFastRoute)
{
  for (const int channels : {3, 8})
  {
    SCOPED_TRACE(channels);
    // A sample rate of -1.0 is accepted both here and at create. The fast route is taken for 3 and
    // for 8 channels, and both report the same 6346 prewarm samples.
    auto config = nam::wavenet::create_config(a2_test::a2_config(channels), -1.0);
    const auto* fast = dynamic_cast<const nam::wavenet::a2_fast::A2FastConfig*>(config.get());
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->channels, channels);
    auto model = config->create(a2_test::random_weights(channels, 1), -1.0);
    EXPECT_EQ(model->GetPrewarmSamples(), 6346);
  }
}

TEST(WaveNetEntry, ConfigurationsOneDetailAwayFromTheFixedShapeRunOnTheGeneralModel)
{
  auto slope = a2_test::a2_config(8);
  // Only the slope of activation index 4 changes, so everything else still matches the fixed
  // shape.
  slope["layers"][0]["activation"][4]["negative_slope"] = 0.02;
  auto deeper = a2_test::a2_config(8);
  // Every per-layer list grows by one entry together, so the extra layer is consistent and only
  // the layer count departs from the fixed shape.
  deeper["layers"][0]["dilations"].push_back(1);
  deeper["layers"][0]["kernel_sizes"].push_back(2);
  deeper["layers"][0]["activation"].push_back({{"type", "LeakyReLU"}, {"negative_slope", 0.01}});
  deeper["layers"][0]["gating_mode"].push_back("none");
  deeper["layers"][0]["secondary_activation"].push_back(nullptr);

  struct Case
  {
    const char* name;
    nlohmann::json config;
    std::size_t weights;
  };
  // The counts must match what the general model reads: the extra 2-tap layer adds 2 * 64 + 88 =
  // 216 weights to 12146.
  const Case cases[] = {{"slope 0.02 in layer 4", slope, 12146}, {"a 24th layer of 2 taps", deeper, 12146 + 2 * 64 + 88}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto config = nam::wavenet::create_config(c.config, 48000.0);
    ASSERT_NE(dynamic_cast<const nam::wavenet::WaveNetConfig*>(config.get()), nullptr);
    // Every other weight is zero, so each output is head bias times head scale, 0.5 * 2 = 1.0,
    // whatever the input. An exact 1.0 shows the model read the whole vector, with these two
    // values last.
    std::vector<float> weights(c.weights, 0.0f);
    weights[c.weights - 2] = 0.5f; // head bias
    weights[c.weights - 1] = 2.0f; // head scale
    auto model = config->create(weights, 48000.0);
    ASSERT_NE(dynamic_cast<const nam::wavenet::WaveNet*>(model.get()), nullptr);
    model->Reset(48000.0, 64);
    std::vector<double> in(64, 0.3), out(64, 0.0);
    double* i = in.data();
    double* o = out.data();
    model->process(&i, &o, 64);
    for (double y : out)
      ASSERT_EQ(y, 1.0);
  }
}

TEST(WaveNetEntry, GeneralRouteReportsWhatIsWrong)
{
  try
  {
    // With no layers at all the general route is taken, and the JSON library's missing-key error
    // passes through unchanged.
    nam::wavenet::create_config(nlohmann::json::object(), 48000.0);
    FAIL() << "accepted an empty config";
  }
  catch (const nlohmann::json::out_of_range& e)
  {
    EXPECT_NE(std::string(e.what()).find("key 'layers' not found"), std::string::npos) << e.what();
  }
}

TEST(WaveNetEntry, SlimmableMethodDecidesBeforeTheShape)
{
  const auto with_slimmable = [](const std::vector<nlohmann::json>& per_array) {
    auto config = a2_test::a2_config(8);
    // Copied before the layers list is replaced, so every array in the result is the same
    // fixed-shape array, differing only in its "slimmable" entry.
    const auto array = config["layers"][0];
    config["layers"] = nlohmann::json::array();
    for (const auto& slimmable : per_array)
    {
      config["layers"].push_back(array);
      config["layers"].back()["slimmable"] = slimmable;
    }
    return config;
  };
  const nlohmann::json uniform = {{"method", "slice_channels_uniform"}};
  const auto is_slimmable = [](const std::unique_ptr<nam::ModelConfig>& config) {
    return dynamic_cast<const nam::slimmable_wavenet::SlimmableWavenetConfig*>(config.get()) != nullptr;
  };

  // The fixed shape with the method is slimmable: that route is tried first.
  auto fixed = nam::wavenet::create_config(with_slimmable({uniform}), 48000.0);
  ASSERT_TRUE(is_slimmable(fixed));
  auto model = fixed->create(a2_test::random_weights(8, 1), 48000.0);
  auto* slim = dynamic_cast<nam::slimmable_wavenet::SlimmableWavenet*>(model.get());
  ASSERT_NE(slim, nullptr);
  EXPECT_EQ(slim->GetSlimmableSizeBreakpoints().size(), 7u);

  // The first array that names a method decides; the entry checks nothing else, the model's
  // creation checks every array.
  auto uniform_first = nam::wavenet::create_config(with_slimmable({uniform, {{"method", "width"}}}), 48000.0);
  ASSERT_TRUE(is_slimmable(uniform_first));
  try
  {
    uniform_first->create(a2_test::random_weights(8, 1), 48000.0);
    ADD_FAILURE() << "created with an unknown method in the second array";
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_EQ(e.what(), std::string("SlimmableWavenet: unsupported slimmable method 'width'"));
  }
  auto unparsed = with_slimmable({uniform});
  // Even without head_scale the slimmable route is chosen, so the entry decides before parsing the
  // rest of the configuration.
  unparsed.erase("head_scale");
  EXPECT_TRUE(is_slimmable(nam::wavenet::create_config(unparsed, 48000.0)));

  struct Case
  {
    const char* what;
    nlohmann::json config;
    std::string message;
  };
  // Unlike the second-array case above, these fail in create_config itself. The first non-empty
  // method is checked at once and letter case counts. An empty method, an object without one, and
  // a bare string are skipped, so the later array's name is the one reported.
  const Case cases[] = {
    {"unknown method first", with_slimmable({{{"method", "width"}}, uniform}),
     "SlimmableWavenet: unsupported slimmable method 'width'"},
    {"letter case", with_slimmable({{{"method", "Slice_Channels_Uniform"}}}),
     "SlimmableWavenet: unsupported slimmable method 'Slice_Channels_Uniform'"},
    {"empty method, then unknown", with_slimmable({{{"method", ""}}, {{"method", "x"}}}),
     "SlimmableWavenet: unsupported slimmable method 'x'"},
    {"no method, a string, then unknown", with_slimmable({nlohmann::json::object(), "slice_channels_uniform", {{"method", "y"}}}),
     "SlimmableWavenet: unsupported slimmable method 'y'"},
  };
  for (const auto& c : cases)
  {
    try
    {
      nam::wavenet::create_config(c.config, 48000.0);
      ADD_FAILURE() << c.what << ": accepted";
    }
    catch (const std::runtime_error& e)
    {
      EXPECT_EQ(e.what(), c.message) << c.what;
    }
  }

  // A method that is not a string is the JSON library's type error.
  EXPECT_THROW(nam::wavenet::create_config(with_slimmable({{{"method", 5}}}), 48000.0), nlohmann::json::type_error);
  // Runs the same call again to read the message; if nothing is thrown here, the EXPECT_THROW
  // above has already failed.
  try
  {
    nam::wavenet::create_config(with_slimmable({{{"method", 5}}}), 48000.0);
  }
  catch (const nlohmann::json::type_error& e)
  {
    EXPECT_NE(std::string(e.what()).find("type must be string, but is number"), std::string::npos) << e.what();
  }

  // An embedded array ("slimmable": null) takes the fast route; an object without a method is
  // passed on to the shape test, which refuses any "slimmable" object, so it takes the general route.
  auto embedded = nam::wavenet::create_config(with_slimmable({nullptr}), 48000.0);
  EXPECT_NE(dynamic_cast<const nam::wavenet::a2_fast::A2FastConfig*>(embedded.get()), nullptr);
  // An empty method counts as no method, the same as an object without the key.
  for (const auto& none : {nlohmann::json{{"method", ""}}, nlohmann::json::object()})
  {
    SCOPED_TRACE(none.dump());
    const auto config = nam::wavenet::create_config(with_slimmable({none}), 48000.0);
    EXPECT_NE(dynamic_cast<const nam::wavenet::WaveNetConfig*>(config.get()), nullptr);
  }
}
