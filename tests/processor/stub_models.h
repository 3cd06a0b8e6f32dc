#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "nam/dsp.h"

// A model whose output is its input plus a constant that names its slot, so a crossfade between
// two of them is plain arithmetic on two known numbers. It also keeps a one-pole memory of its
// input (cleared by Reset) so that splitting a stream into other blocks would show, and records
// what the engine asked of it. It allocates nothing in process.
class SlotModel : public nam::DSP
{
public:
  explicit SlotModel(double offset) : nam::DSP(1, 1, 48000.0), offset(offset) { SetPrewarmOnReset(false); }

  void Reset(double sampleRate, int maxBufferSize) override
  {
    nam::DSP::Reset(sampleRate, maxBufferSize);
    resets.push_back({sampleRate, maxBufferSize});
    memory = 0.0;
  }

  void process(double** input, double** output, int num_frames) override
  {
    ++calls;
    longestBlock = std::max(longestBlock, num_frames);
    for (int i = 0; i < num_frames; ++i)
    {
      memory = 0.5 * memory + 0.5 * input[0][i];
      output[0][i] = (withMemory ? memory : input[0][i]) + offset;
    }
  }

  struct ResetCall
  {
    double sampleRate;
    int maxBufferSize;
  };

  double offset;
  bool withMemory = false;
  double memory = 0.0;
  int calls = 0;
  int longestBlock = 0;
  std::vector<ResetCall> resets;
};

// Slot i holds a model with offset i + 1; the slots listed in `empty` stay nullptr.
inline std::vector<std::shared_ptr<nam::DSP>> makeSlotBank(int slots, std::vector<int> empty = {},
                                                           bool withMemory = false)
{
  std::vector<std::shared_ptr<nam::DSP>> bank;
  for (int i = 0; i < slots; ++i)
  {
    if (std::find(empty.begin(), empty.end(), i) != empty.end())
    {
      bank.push_back(nullptr);
      continue;
    }
    auto model = std::make_shared<SlotModel>(i + 1.0);
    model->withMemory = withMemory;
    bank.push_back(model);
  }
  return bank;
}

inline SlotModel& slotModel(const std::vector<std::shared_ptr<nam::DSP>>& bank, int slot)
{
  return static_cast<SlotModel&>(*bank[static_cast<size_t>(slot)]);
}
