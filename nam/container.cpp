#include "nam/container.h"

#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "nam/loader.h"

namespace nam
{
namespace container
{
namespace
{
const ConfigParserHelper registration("SlimmableContainer", create_config);
}

static_assert(std::atomic<std::size_t>::is_always_lock_free, "the audio thread must never wait on a lock");

// Marks the processing thread as inside the active submodel for the length of one call, so that
// SetSlimmableSize never resets a submodel that is still running. The claim is stored before the
// index is read, both sequentially consistent: a control thread whose own (sequentially
// consistent) look sees neither the claim nor its submodel knows that the next claim comes after
// that look, so the index read then is the one it published last or a newer one.
class ContainerModel::ProcessingClaim
{
public:
  explicit ProcessingClaim(ContainerModel& container)
  : _container(container)
  {
    _container._processing_index.store(kClaiming, std::memory_order_seq_cst);
    _index = _container._active_index.load(std::memory_order_seq_cst);
    _container._processing_index.store(_index, std::memory_order_release);
  }
  // Release: a control thread that sees the block is over also sees what it did to the submodel.
  ~ProcessingClaim() { _container._processing_index.store(kIdle, std::memory_order_release); }
  ProcessingClaim(const ProcessingClaim&) = delete;
  ProcessingClaim& operator=(const ProcessingClaim&) = delete;

  DSP& model() const { return *_container._submodels[_index].model; }

private:
  ContainerModel& _container;
  std::size_t _index;
};

ContainerModel::ContainerModel(std::vector<Submodel> submodels, double expected_sample_rate)
: DSP(1, 1, expected_sample_rate)
, _submodels(std::move(submodels))
, _active_index(0)
{
  if (_submodels.empty())
    throw std::runtime_error("ContainerModel: no submodels provided");
  for (std::size_t i = 1; i < _submodels.size(); ++i)
    if (_submodels[i - 1].max_value >= _submodels[i].max_value)
      throw std::runtime_error("ContainerModel: submodels must be sorted by ascending max_value");
  if (_submodels.back().max_value < 1.0)
    throw std::runtime_error("ContainerModel: last submodel max_value must be >= 1.0");
  if (expected_sample_rate != -1.0)
  {
    for (const auto& submodel : _submodels)
    {
      const double rate = submodel.model->_expected_sample_rate;
      if (rate != expected_sample_rate && rate != -1.0)
      {
        std::ostringstream message;
        message << "ContainerModel: submodel sample rate mismatch (expected " << expected_sample_rate << ", got "
                << rate << ")";
        throw std::runtime_error(message.str());
      }
    }
  }
  // The container passes on the caller's single input and output channel.
  for (std::size_t i = 0; i < _submodels.size(); ++i)
  {
    const DSP& model = *_submodels[i].model;
    if (model._in_channels != 1 || model._out_channels != 1)
    {
      std::ostringstream message;
      message << "ContainerModel: submodel " << i << " has " << model._in_channels << " input and "
              << model._out_channels << " output channels (a container takes 1 and gives 1)";
      throw std::runtime_error(message.str());
    }
  }
  _active_index = _submodels.size() - 1;
}

ContainerModel::~ContainerModel()
{
  while (!_submodels.empty())
    _submodels.pop_back();
}

void ContainerModel::prewarm()
{
  ProcessingClaim claim(*this);
  claim.model().prewarm();
}

void ContainerModel::process(double** input, double** output, int num_frames)
{
  ProcessingClaim claim(*this);
  claim.model().process(input, output, num_frames);
}

int ContainerModel::GetPrewarmSamples()
{
  return _submodels[_active_index.load(std::memory_order_acquire)].model->GetPrewarmSamples();
}

void ContainerModel::Reset(double sampleRate, int maxBufferSize)
{
  std::lock_guard<std::mutex> lock(_mutex);
  _external_sample_rate = sampleRate;
  _has_external_sample_rate = true;
  SetMaxBufferSize(maxBufferSize);
  _submodels[_active_index.load()].model->Reset(sampleRate, maxBufferSize);
}

void ContainerModel::SetPrewarmOnReset(bool prewarm)
{
  _prewarm_on_reset = prewarm;
  for (auto& submodel : _submodels)
    submodel.model->SetPrewarmOnReset(prewarm);
}

void ContainerModel::SetSlimmableSize(double size)
{
  std::size_t chosen = _submodels.size() - 1;
  for (std::size_t i = 0; i < _submodels.size(); ++i)
    if (_submodels[i].max_value > size)
    {
      chosen = i;
      break;
    }
  if (chosen == _active_index.load(std::memory_order_acquire))
    return;

  std::lock_guard<std::mutex> lock(_mutex);
  if (chosen == _active_index.load())
    return;
  // Switching away and back within one block would otherwise reset a submodel the processing
  // thread is still running: wait for it to leave that block. Only this thread waits.
  wait_until_not_processing(chosen);
  _submodels[chosen].model->Reset(_has_external_sample_rate ? _external_sample_rate : _expected_sample_rate,
                                  _max_buffer_size);
  _active_index.store(chosen, std::memory_order_seq_cst);
}

std::vector<double> ContainerModel::GetSlimmableSizeBreakpoints() const
{
  std::vector<double> breakpoints;
  for (std::size_t i = 0; i + 1 < _submodels.size(); ++i)
    breakpoints.push_back(_submodels[i].max_value);
  return breakpoints;
}

void ContainerModel::wait_until_not_processing(std::size_t index) const
{
  for (;;)
  {
    const std::size_t processing = _processing_index.load(std::memory_order_seq_cst);
    if (processing != index && processing != kClaiming)
      return;
    std::this_thread::yield();
  }
}

std::unique_ptr<DSP> ContainerConfig::create(std::vector<float>, double expected_sample_rate)
{
  // The inserting operator: a config without the key (or a null config) reads as null.
  const nlohmann::json& entries = _config["submodels"];
  if (!entries.is_array() || entries.empty())
    throw std::runtime_error("SlimmableContainer: 'submodels' must be a non-empty array");

  std::vector<Submodel> submodels;
  for (const auto& entry : entries)
  {
    const double max_value = entry.at("max_value").get<double>();
    submodels.push_back({max_value, get_dsp(entry.at("model"), DspLoadOptions{})});
  }
  return std::make_unique<ContainerModel>(std::move(submodels), expected_sample_rate);
}

std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double)
{
  return std::make_unique<ContainerConfig>(config);
}
} // namespace container
} // namespace nam
