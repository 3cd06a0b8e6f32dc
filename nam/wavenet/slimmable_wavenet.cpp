/*
 * Wraps a general WaveNet so its width can change while audio runs. The constructor checks the
 * allowed channel lists and builds a full-width model. SetSlimmableSize maps a size to one channel
 * count per array, builds that narrowed model under _control_mutex, and publishes it through the
 * atomic _staged pointer. process adopts it at the start of the next block by pointer exchange
 * only. The replaced model goes back into the staged record, and _handed_over holds every record
 * so that free_handed_back destroys it on the control side. SlimmableWavenetConfig::create reads
 * each array's allowed list from its "slimmable" entry.
 */
#include "nam/wavenet/slimmable_wavenet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "nam/json_number.h"
#include "nam/limits.h"
#include "nam/loader.h"
#include "nam/wavenet/model.h"
#include "nam/wavenet/slim_weights.h"

namespace nam::slimmable_wavenet
{
namespace
{
const std::string kMethod = "slice_channels_uniform";

int last_head_size(const std::vector<wavenet::LayerArrayParams>& arrays)
{
  // The wrapper's output channel count is the last array's head size, or 0 when there are no
  // arrays.
  return arrays.empty() ? 0 : arrays.back().head_size;
}

void check_allowed_channels(const std::vector<wavenet::LayerArrayParams>& arrays,
                            const std::vector<std::vector<int>>& allowed, bool with_head)
{
  if (allowed.size() != arrays.size())
    throw std::runtime_error("SlimmableWavenet: per_array_allowed_channels size must match number of layer arrays");
  // An array with an empty list is never narrowed, but at least one array must have a list.
  bool any = false;
  for (std::size_t m = 0; m < allowed.size(); ++m)
  {
    const std::vector<int>& list = allowed[m];
    if (list.empty())
      continue;
    any = true;
    // The order must be strictly ascending, so a duplicate such as {4, 4, 8} is refused.
    for (std::size_t i = 1; i < list.size(); ++i)
      if (list[i] <= list[i - 1])
        throw std::runtime_error("SlimmableWavenet: allowed_channels must be sorted ascending");
    // The largest allowed width must be the full one, so the top size reproduces the unnarrowed
    // model.
    if (list.back() != arrays[m].channels)
      throw std::runtime_error(
        "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array");
  }
  if (!any)
    throw std::runtime_error("SlimmableWavenet: at least one layer array must have allowed_channels");
  if (with_head)
    throw std::runtime_error("SlimmableWavenet: post-stack head is not supported");
}

// The allowed list of one "layers" element: empty when it is never narrowed.
std::vector<int> allowed_channels_of(const nlohmann::json& layer_array)
{
  const auto slimmable = layer_array.find("slimmable");
  if (slimmable == layer_array.end() || !slimmable->is_object())
    return {};
  const std::string method = slimmable->value("method", std::string());
  if (method != kMethod)
    throw std::runtime_error("SlimmableWavenet: unsupported slimmable method '" + method + "'");
  std::vector<int> list;
  const auto kwargs = slimmable->find("kwargs");
  // An explicit list is taken as given; check_allowed_channels validates it in the constructor.
  if (kwargs != slimmable->end() && kwargs->is_object() && kwargs->contains("allowed_channels"))
  {
    for (const auto& entry : kwargs->at("allowed_channels"))
      list.push_back(json_int(entry));
    return list;
  }
  // Without a list, every width from 1 up is allowed; channels 4 gives {1, 2, 3, 4}.
  const int channels =
    limits::checked("SlimmableWavenet: channels", json_int(layer_array.at("channels")), limits::kMaxChannels);
  for (int c = 1; c <= channels; ++c)
    list.push_back(c);
  return list;
}
} // namespace

SlimmableWavenet::SlimmableWavenet(std::vector<wavenet::LayerArrayParams> layer_array_params,
                                   std::vector<std::vector<int>> allowed_channels, int in_channels, float head_scale,
                                   bool with_head, nlohmann::json condition_dsp_config, std::vector<float> full_weights,
                                   double expected_sample_rate)
: nam::DSP(in_channels, last_head_size(layer_array_params), expected_sample_rate)
, _layer_array_params(std::move(layer_array_params))
, _allowed_channels(std::move(allowed_channels))
, _wavenet_in_channels(in_channels)
, _head_scale(head_scale)
, _with_head(with_head)
, _condition_dsp_config(std::move(condition_dsp_config))
, _full_weights(std::move(full_weights))
{
  check_allowed_channels(_layer_array_params, _allowed_channels, _with_head);
  std::vector<int> full;
  for (const auto& params : _layer_array_params)
    full.push_back(params.channels);
  // This starts with nothing staged before the first model exists.
  _pending_clear_release();
  _active_model = _create_wavenet_for_channels(full);
  _active_channels = full;
  // Published and active agree, and nothing waits.
  _published_channels = full;
}

void SlimmableWavenet::prewarm()
{
  if (_active_model)
    _active_model->prewarm();
  // A waiting model is prewarmed too, so it does not start cold when adopted.
  if (const auto staged = std::atomic_load(&_staged))
    staged->model->prewarm();
}

void SlimmableWavenet::process(double** input, double** output, int num_frames)
{
  // Exchanging with null lets each staged record be adopted at most once.
  if (const auto taken = std::atomic_exchange(&_staged, std::shared_ptr<StagedSlimModel>()))
  {
    // The replaced model and its channel list go back into the record, which the control side
    // still references: nothing is freed here.
    std::swap(_active_model, taken->model);
    std::swap(_active_channels, taken->channels);
  }
  if (_active_model)
    _active_model->process(input, output, num_frames);
}

void SlimmableWavenet::Reset(double sampleRate, int maxBufferSize)
{
  // This lock orders Reset against SetSlimmableSize; the remembered rate and buffer size are
  // applied to models built later.
  std::lock_guard<std::mutex> lock(_control_mutex);
  _reset_sample_rate = sampleRate;
  _reset_max_buffer_size = maxBufferSize;
  if (_active_model)
    _active_model->Reset(sampleRate, maxBufferSize);
  if (const auto staged = std::atomic_load(&_staged))
    staged->model->Reset(sampleRate, maxBufferSize);
  free_handed_back();
}

void SlimmableWavenet::SetPrewarmOnReset(bool prewarm)
{
  // The setting is remembered for models built later.
  _prewarm_on_reset = prewarm;
  if (_active_model)
    _active_model->SetPrewarmOnReset(prewarm);
  if (const auto staged = std::atomic_load(&_staged))
    staged->model->SetPrewarmOnReset(prewarm);
}

void SlimmableWavenet::SetSlimmableSize(double size)
{
  // This is computed before locking; it reads only members fixed at construction.
  const std::vector<int> channels = channels_for_size(size);
  std::lock_guard<std::mutex> lock(_control_mutex);
  free_handed_back();

  // Taking a waiting model back settles which model the audio thread runs.
  std::shared_ptr<StagedSlimModel> waiting = std::atomic_exchange(&_staged, std::shared_ptr<StagedSlimModel>());
  // Once the waiting record is taken, it can no longer be adopted, so the running width is the one
  // recorded before it was published.
  if (waiting)
    _published_channels = _channels_before_publish;
  if (channels == _published_channels)
  {
    // The dropped record stays in _handed_over until the next free_handed_back, which runs right
    // away.
    waiting.reset();
    free_handed_back();
    return;
  }
  // Asking again for the width that was waiting republishes that model without rebuilding it.
  if (waiting && channels == waiting->channels)
  {
    _channels_before_publish = _published_channels;
    _published_channels = channels;
    std::atomic_store(&_staged, std::move(waiting));
    return;
  }

  std::shared_ptr<StagedSlimModel> staged;
  try
  {
    // Narrowing, building the condition model or the WaveNet can each throw.
    staged = std::make_shared<StagedSlimModel>(StagedSlimModel{_create_wavenet_for_channels(channels), channels});
    // A model is reset only after Reset has supplied a positive buffer size, so it matches the
    // running one.
    if (_reset_max_buffer_size > 0)
      staged->model->Reset(_reset_sample_rate, _reset_max_buffer_size);
    // The record is held here before publishing, so only this side frees it, once process has let
    // go.
    _handed_over.push_back(staged);
  }
  catch (...)
  {
    // Put back what was waiting: a failed request changes nothing.
    if (waiting)
    {
      _channels_before_publish = _published_channels;
      _published_channels = waiting->channels;
      std::atomic_store(&_staged, std::move(waiting));
    }
    throw;
  }
  _channels_before_publish = _published_channels;
  _published_channels = channels;
  std::atomic_store(&_staged, std::move(staged));
  // The replaced waiting record is freed if nothing else references it.
  waiting.reset();
  free_handed_back();
}

std::vector<double> SlimmableWavenet::GetSlimmableSizeBreakpoints() const
{
  std::vector<double> breakpoints;
  for (const auto& list : _allowed_channels)
  {
    const std::size_t n = list.size();
    for (std::size_t i = 1; i < n; ++i)
      breakpoints.push_back(static_cast<double>(i) / static_cast<double>(n));
  }
  std::sort(breakpoints.begin(), breakpoints.end());
  breakpoints.erase(std::unique(breakpoints.begin(), breakpoints.end()), breakpoints.end());
  return breakpoints;
}

std::unique_ptr<nam::DSP> SlimmableWavenet::_create_wavenet_for_channels(const std::vector<int>& channels)
{
  bool full_width = true;
  for (std::size_t m = 0; m < _layer_array_params.size(); ++m)
    full_width = full_width && channels[m] == _layer_array_params[m].channels;
  // At full width, the stored parameters and weights are used as they are.
  NarrowedWaveNet narrowed = full_width ? NarrowedWaveNet{_layer_array_params, _full_weights}
                                        : narrow_wavenet(_layer_array_params, _full_weights, channels);

  // Every model gets a condition model of its own: it keeps state between blocks.
  std::unique_ptr<nam::DSP> condition;
  if (!_condition_dsp_config.is_null())
    condition = nam::get_dsp(_condition_dsp_config, nam::DspLoadOptions{});
  // The rate from the latest Reset wins; otherwise the expected rate is used.
  const double rate = _reset_sample_rate > 0.0 ? _reset_sample_rate : _expected_sample_rate;
  // check_allowed_channels has already refused a post-stack head, so no head parameters are
  // passed.
  auto model = std::make_unique<wavenet::WaveNet>(_wavenet_in_channels, narrowed.layer_array_params, _head_scale,
                                                  _with_head, std::nullopt, std::move(narrowed.weights),
                                                  std::move(condition), rate);
  model->SetPrewarmOnReset(_prewarm_on_reset);
  return model;
}

void SlimmableWavenet::_pending_clear_release()
{
  // This drops any staged record without adopting it.
  std::atomic_exchange(&_staged, std::shared_ptr<StagedSlimModel>());
}

// For each array, entry floor(n * size) of its list, kept within the list. A size that is not a
// number takes the first entry, as sizes below 0 do.
std::vector<int> SlimmableWavenet::channels_for_size(double size) const
{
  std::vector<int> channels;
  for (std::size_t m = 0; m < _layer_array_params.size(); ++m)
  {
    const std::vector<int>& list = _allowed_channels[m];
    if (list.empty())
    {
      channels.push_back(_layer_array_params[m].channels);
      continue;
    }
    // For example, list {4, 8, 12, 16} and size 0.6 give k = 2, so 12; size 1.0 gives k = 4,
    // clamped to 16; size -0.5 gives k = -2, so 4.
    const double k = std::floor(static_cast<double>(list.size()) * size);
    std::size_t index = 0;
    // Comparing in double before casting keeps huge sizes from overflowing the index.
    if (k >= static_cast<double>(list.size() - 1))
      index = list.size() - 1;
    else if (k > 0.0)
      index = static_cast<std::size_t>(k);
    channels.push_back(list[index]);
  }
  return channels;
}

// Records that only this side still references: a model process handed back, or a staged one
// that was replaced or dropped before it was adopted.
void SlimmableWavenet::free_handed_back()
{
  _handed_over.erase(std::remove_if(_handed_over.begin(), _handed_over.end(),
                                    [](const std::shared_ptr<StagedSlimModel>& record) {
                                      // A count of 1 means only this list still holds the record.
                                      return record.use_count() == 1;
                                    }),
                     _handed_over.end());
}

std::unique_ptr<nam::DSP> SlimmableWavenetConfig::create(std::vector<float> weights, double expected_sample_rate)
{
  const nlohmann::json& configuration =
    _config.is_object() && _config.contains("model") ? _config.at("model") : _config;
  wavenet::WaveNetConfig parsed = wavenet::parse_config_json(configuration, expected_sample_rate);

  std::vector<std::vector<int>> allowed;
  // This gives one list per "layers" element, in the order the parsed arrays have.
  for (const auto& layer_array : configuration.at("layers"))
    allowed.push_back(allowed_channels_of(layer_array));
  nlohmann::json condition_dsp;
  const auto condition = configuration.find("condition_dsp");
  // A missing or null condition_dsp leaves the json null, which means no condition model.
  if (condition != configuration.end() && !condition->is_null())
    condition_dsp = *condition;

  return std::make_unique<SlimmableWavenet>(std::move(parsed.layer_array_params), std::move(allowed),
                                            parsed.in_channels, parsed.head_scale, parsed.with_head,
                                            std::move(condition_dsp), std::move(weights), expected_sample_rate);
}
} // namespace nam::slimmable_wavenet
