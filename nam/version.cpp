/*
 * Parses model-file versions into three integers and checks them against a process-wide list of
 * support checkers. verify_config_version asks every checker under a mutex and keeps the highest
 * level: 1 warns on stderr, and 0 throws. The built-in checker accepts only dotted ASCII digits,
 * and fully supports versions from the earliest up to the latest full one. A newer patch of the
 * latest major.minor gets partial support.
 */
#include "nam/version.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace nam
{
namespace
{
int parse_component(const std::string& text, const std::string& version)
{
  // Rethrows std::stoi's failures with the whole version string in the message, keeping the
  // exception type.
  try
  {
    return std::stoi(text);
  }
  catch (const std::invalid_argument&)
  {
    throw std::invalid_argument("Invalid version string: " + version);
  }
  catch (const std::out_of_range&)
  {
    throw std::out_of_range("Version string out of range: " + version);
  }
}

// The form ^\d+\.\d+\.\d+$ (ASCII digits), checked by hand: std::regex's matcher recurses once
// per character, so a model file with a long version string overflowed the stack.
bool is_three_numbers(const std::string& version)
{
  std::size_t i = 0;
  for (int number = 1;; ++number)
  {
    const std::size_t start = i;
    // Consumes one run of digits; an empty run, as in "1..2", fails at the next check.
    while (i < version.size() && version[i] >= '0' && version[i] <= '9')
      ++i;
    if (i == start)
      return false;
    if (number == 3)
      return i == version.size();
    if (i == version.size() || version[i] != '.')
      return false;
    ++i;
  }
}

bool operator<(const Version& a, const Version& b)
{
  return std::tie(a.major, a.minor, a.patch) < std::tie(b.major, b.minor, b.patch);
}

class CoreVersionSupportChecker : public IVersionSupportChecker
{
public:
  int support(const std::string& version) const override
  {
    if (!is_three_numbers(version))
      return 0;
    const Version v = ParseVersion(version);
    const Version latest = ParseVersion(LATEST_FULLY_SUPPORTED_NAM_FILE_VERSION);
    const Version earliest = ParseVersion(EARLIEST_SUPPORTED_NAM_FILE_VERSION);
    if (v < earliest)
      return 0;
    // With latest 0.7.0 and earliest 0.5.0: 0.8.0 and 1.0.0 give 0 here, 0.7.3 gives 1, 0.6.9
    // gives 2, and 0.4.9 was already refused above.
    if (v.major > latest.major || v.minor > latest.minor)
      return 0;
    if (v.major == latest.major && v.minor == latest.minor && v.patch > latest.patch)
      return 1;
    return 2;
  }
};

std::vector<std::shared_ptr<const IVersionSupportChecker>>& version_support_registry()
{
  static std::vector<std::shared_ptr<const IVersionSupportChecker>> registry{
    std::make_shared<const CoreVersionSupportChecker>()};
  return registry;
}

std::mutex& version_support_registry_mutex()
{
  static std::mutex registry_mutex;
  return registry_mutex;
}
} // namespace

Version ParseVersion(const std::string& version)
{
  std::istringstream stream(version);
  std::string major, minor, patch;
  std::getline(stream, major, '.');
  std::getline(stream, minor, '.');
  std::getline(stream, patch);

  Version result{parse_component(major, version), parse_component(minor, version),
                 parse_component(patch, version)};
  // std::stoi accepts a sign, so "-1.0.0" parses and is refused here.
  if (result.major < 0 || result.minor < 0 || result.patch < 0)
    throw std::invalid_argument("Negative version component: " + version);
  return result;
}

void verify_config_version(std::string version)
{
  int level = 0;
  {
    // The lock covers only the checkers' calls; the warning or the throw comes after it is
    // released.
    std::lock_guard<std::mutex> lock(version_support_registry_mutex());
    for (const auto& checker : version_support_registry())
      level = std::max(level, checker->support(version));
  }

  if (level == 1)
  {
    // One insertion per line, so warnings from concurrent loads never interleave.
    std::cerr << ("Model config is a partially-supported version " + version + ". Continuing with partial support.\n")
              << std::flush;
    return;
  }
  if (level == 0)
    throw std::runtime_error("Model config is an unsupported version " + version + ".");
}
} // namespace nam
