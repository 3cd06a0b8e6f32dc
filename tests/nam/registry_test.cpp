/*
 * Checks the process-wide ConfigParserRegistry. The built-in architectures and the stub test
 * architecture must be findable with no setup call, and lookup rejects a different case and the
 * empty name. A second registration of a name throws, while the first parser stays in place and
 * still parses.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "nam/registry.h"
#include "stub_model.h"

// Every architecture of the runtime registers itself while the program starts, with no call from
// the program (the test binary, like the plug-in, links the whole runtime archive).
TEST(Registry, ArchitecturesAreRegisteredAtStartUp)
{
  for (const std::string& name : {std::string("SlimmableContainer"), std::string("ConvNet"), std::string("Linear"),
                                  std::string("LSTM"), std::string("WaveNet"), stub::kArchitecture})
  {
    SCOPED_TRACE(name);
    EXPECT_NE(nam::ConfigParserRegistry::instance().findParser(name), nullptr);
  }
  // Lookups match case exactly: the lowercase spelling finds nothing.
  EXPECT_EQ(nam::ConfigParserRegistry::instance().findParser("slimmablecontainer"), nullptr);
  EXPECT_EQ(nam::ConfigParserRegistry::instance().findParser(""), nullptr);
}

TEST(Registry, SecondRegistrationOfANameFailsAndKeepsTheFirst)
{
  auto& registry = nam::ConfigParserRegistry::instance();
  const nam::ConfigParser* before = registry.findParser(stub::kArchitecture);
  ASSERT_NE(before, nullptr);
  // The attempt runs twice, so a refused registration must leave the registry able to refuse again
  // with the same message.
  for (int attempt = 0; attempt < 2; ++attempt)
  {
    try
    {
      // Constructing a ConfigParserHelper registers the name; because the name is taken, it must
      // throw before the failure line runs.
      nam::ConfigParserHelper again(stub::kArchitecture, [](const nlohmann::json&, double) { return nullptr; });
      ADD_FAILURE() << "duplicate accepted";
    }
    catch (const std::runtime_error& e)
    {
      EXPECT_EQ(std::string(e.what()), "Config parser already registered for: " + stub::kArchitecture);
    }
  }
  ASSERT_EQ(registry.findParser(stub::kArchitecture), before);
  // The stub's probe counts its parses; one call through the kept pointer must add exactly one,
  // which shows it is still the stub's parser.
  const int parses = stub::probe().parses;
  EXPECT_NE((*before)(nlohmann::json::object(), 48000.0), nullptr);
  EXPECT_EQ(stub::probe().parses, parses + 1);
}
