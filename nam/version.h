#pragma once

#include <string>

namespace nam
{
struct Version
{
  int major;
  int minor;
  int patch;
};

inline const std::string EARLIEST_SUPPORTED_NAM_FILE_VERSION = "0.5.0";
inline const std::string LATEST_FULLY_SUPPORTED_NAM_FILE_VERSION = "0.7.0";

// Answers how well a model-file version is supported: 0 not, 1 partially, 2 fully.
class IVersionSupportChecker
{
public:
  virtual ~IVersionSupportChecker() = default;
  virtual int support(const std::string& version) const = 0;
};

// Throws std::invalid_argument or std::out_of_range for a string that is not three integers.
Version ParseVersion(const std::string& version);

// Returns for a usable version (a partially supported one warns on stderr); throws
// std::runtime_error for an unsupported one. Safe to call from several threads.
void verify_config_version(std::string version);
} // namespace nam
