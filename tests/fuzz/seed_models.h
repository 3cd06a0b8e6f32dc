#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace fuzz
{
// Small valid model files of every architecture and form the loader knows: the fuzz targets'
// seeds and the hostile-size target's templates. Each has a name for its seed file.
std::vector<std::pair<std::string, nlohmann::json>> seed_models();
} // namespace fuzz
