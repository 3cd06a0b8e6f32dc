#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "nam/registry.h"
#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/a2_fast_model.h"
#include "nam/wavenet/entry.h"
#include "tests/nam/a2_fixture.h"

TEST(WaveNetEntry, RegisteredAtStartUp)
{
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
    auto config = nam::wavenet::create_config(a2_test::a2_config(channels), -1.0);
    const auto* fast = dynamic_cast<const nam::wavenet::a2_fast::A2FastConfig*>(config.get());
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->channels, channels);
    auto model = config->create(a2_test::random_weights(channels, 1), -1.0);
    EXPECT_EQ(model->GetPrewarmSamples(), 6346);
  }
}

TEST(WaveNetEntry, OtherConfigurationsFailClearlyUntilTheGeneralWaveNetExists)
{
  auto slope = a2_test::a2_config(8);
  slope["layers"][0]["activation"][4]["negative_slope"] = 0.02;
  auto deeper = a2_test::a2_config(8);
  deeper["layers"][0]["dilations"].push_back(1);
  auto slimmable = a2_test::a2_config(8);
  slimmable["layers"][0]["slimmable"] = {{"method", "slice_channels_uniform"}};
  for (const auto& config : {slope, deeper, slimmable, nlohmann::json::object()})
  {
    try
    {
      nam::wavenet::create_config(config, 48000.0);
      FAIL() << "accepted " << config.dump().substr(0, 80);
    }
    catch (const std::runtime_error& e)
    {
      EXPECT_STREQ(e.what(), "WaveNet: only the fixed-shape configuration (23 layers, 3 or 8 channels) is supported");
    }
  }
}
