// The model loader on arbitrary text: any architecture, nested containers and condition models.
#include <cstddef>
#include <cstdint>

#include "fuzz/exercise_model.h"

namespace
{
// Far above the seeds (the embedded models are under 100 KB); longer inputs only slow the search.
constexpr std::size_t kMaxInputBytes = 256 * 1024;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInputBytes)
    return 0;
  const nlohmann::json file = nlohmann::json::parse(data, data + size, nullptr, false);
  if (!file.is_discarded())
    fuzz::exercise_model(file);
  return 0;
}
