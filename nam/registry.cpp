/*
 * Keeps one process-wide map of architecture parsers, reached through a function-local static so
 * registration objects in any source file can use it during static initialisation. A second
 * registration under a name already present throws instead of replacing the first.
 */
#include "nam/registry.h"

#include <stdexcept>

namespace nam
{
ConfigParserRegistry::ConfigParserRegistry()
{
  _parsers.max_load_factor(1.0f);
}

ConfigParserRegistry& ConfigParserRegistry::instance()
{
  // Created on first call, so it exists before the first helper registers into it.
  static ConfigParserRegistry registry;
  return registry;
}

void ConfigParserRegistry::registerParser(const std::string& name, ConfigParser parser)
{
  if (_parsers.find(name) != _parsers.end())
    throw std::runtime_error("Config parser already registered for: " + name);
  _parsers.emplace(name, std::move(parser));
}

const ConfigParser* ConfigParserRegistry::findParser(const std::string& name) const
{
  const auto it = _parsers.find(name);
  return it == _parsers.end() ? nullptr : &it->second;
}

ConfigParserHelper::ConfigParserHelper(const std::string& name, ConfigParser parser)
{
  ConfigParserRegistry::instance().registerParser(name, std::move(parser));
}
} // namespace nam
