// Valid model files with hostile sizes: the fuzz bytes pick a template and a few edits, each
// setting an integer of its configuration, the length of an integer list (dilations, kernel
// sizes) or the length of a weight list to a size decoded from the bytes, mostly near powers of
// two and the ends of the integer types. The loader must refuse what it cannot build.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/exercise_model.h"
#include "fuzz/seed_models.h"

namespace
{
using nlohmann::json;

std::vector<json> load_templates()
{
  std::vector<json> templates;
  for (auto& [name, model] : fuzz::seed_models())
    templates.push_back(std::move(model));
  // One embedded model as shipped: the others share its shape.
  std::ifstream file(TESSIVANE_MODELS_DIR "/BOOST-GAIN1.0.wav.nam");
  templates.push_back(json::parse(file));
  return templates;
}

// The places an edit can change, found anew after every edit since a resize moves elements.
struct Slots
{
  std::vector<json*> integers;
  std::vector<json*> integer_lists;
  std::vector<json*> weight_lists;
};

void collect(json& node, Slots& slots)
{
  if (node.is_number_integer())
    slots.integers.push_back(&node);
  else if (node.is_object())
  {
    for (auto& [key, value] : node.items())
      if (key == "weights" && value.is_array())
        slots.weight_lists.push_back(&value);
      else
        collect(value, slots);
  }
  else if (node.is_array())
  {
    if (!node.empty() && std::all_of(node.begin(), node.end(), [](const json& e) { return e.is_number_integer(); }))
      slots.integer_lists.push_back(&node);
    for (auto& element : node)
      collect(element, slots);
  }
}

std::int64_t hostile_size(FuzzedDataProvider& in)
{
  static constexpr std::int64_t kEnds[] = {std::numeric_limits<std::int32_t>::max(),
                                           std::numeric_limits<std::int32_t>::min(),
                                           std::int64_t{1} << 32,
                                           (std::int64_t{1} << 32) + 1,
                                           10000000000,
                                           std::numeric_limits<std::int64_t>::max(),
                                           std::numeric_limits<std::int64_t>::min()};
  switch (in.ConsumeIntegralInRange(0, 3))
  {
  case 0: return in.ConsumeIntegralInRange<std::int64_t>(-2, 64);
  case 1:
  {
    const int shift = in.ConsumeIntegralInRange(0, 40);
    return (std::int64_t{1} << shift) + in.ConsumeIntegralInRange(-1, 1);
  }
  case 2: return kEnds[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kEnds) - 1)];
  default: return in.ConsumeIntegral<std::int32_t>();
  }
}

template <typename T>
T& pick(FuzzedDataProvider& in, std::vector<T>& list)
{
  return list[in.ConsumeIntegralInRange<std::size_t>(0, list.size() - 1)];
}

void edit(FuzzedDataProvider& in, json& model)
{
  Slots slots;
  collect(model, slots);
  switch (in.ConsumeIntegralInRange(0, 4))
  {
  case 0:
    if (!slots.integers.empty())
      *pick(in, slots.integers) = hostile_size(in);
    break;
  case 1: // a size written as a fraction or beyond any integer type
    if (!slots.integers.empty())
      *pick(in, slots.integers) = in.ConsumeBool() ? static_cast<double>(hostile_size(in)) + 0.5 : 1e300;
    break;
  case 2:
    if (!slots.integer_lists.empty())
    {
      json& list = *pick(in, slots.integer_lists);
      const json fill = in.ConsumeBool() ? list.back() : json(hostile_size(in));
      const auto length = static_cast<std::size_t>(std::clamp<std::int64_t>(hostile_size(in), 0, 1 << 14));
      std::vector<json> resized(list.begin(), list.begin() + static_cast<long>(std::min(length, list.size())));
      resized.resize(length, fill);
      list = std::move(resized);
    }
    break;
  default: // a weight list to any length, or nudged, so a count the sizes ask for can be met
    if (!slots.weight_lists.empty())
    {
      json& weights = *pick(in, slots.weight_lists);
      const std::int64_t length = in.ConsumeBool() ? hostile_size(in)
                                                   : static_cast<std::int64_t>(weights.size())
                                                       + in.ConsumeIntegralInRange(-4096, 4096);
      std::vector<float> resized(static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, 1 << 16)), 0.25f);
      weights = resized;
    }
    break;
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::vector<json> templates = load_templates();
  FuzzedDataProvider in(data, size);
  json model = templates[in.ConsumeIntegralInRange<std::size_t>(0, templates.size() - 1)];
  const int edits = in.ConsumeIntegralInRange(1, 6);
  for (int i = 0; i < edits; ++i)
    edit(in, model);
  fuzz::exercise_model(model);
  return 0;
}
