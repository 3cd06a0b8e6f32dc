#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"

namespace nam
{
// An architecture's parsed configuration: built by its parser, used once to create the model.
class ModelConfig
{
public:
  virtual ~ModelConfig() = default;
  virtual std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) = 0;
};

using ConfigParser =
  std::function<std::unique_ptr<ModelConfig>(const nlohmann::json& config, double expected_sample_rate)>;

// Process-wide map from architecture name to parser. Filled during static initialisation and only
// read afterwards, so concurrent loads need no lock.
class ConfigParserRegistry
{
public:
  static ConfigParserRegistry& instance();

  void registerParser(const std::string& name, ConfigParser parser);
  // The parser registered under the name, or nullptr.
  const ConfigParser* findParser(const std::string& name) const;

  std::unordered_map<std::string, ConfigParser> _parsers;

private:
  ConfigParserRegistry();
};

// Registers one parser from a static object in each architecture's source.
struct ConfigParserHelper
{
  ConfigParserHelper(const std::string& name, ConfigParser parser);
};
} // namespace nam
