#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "nam/dsp.h"

// A model that outputs a constant: the output shows which slot the engine runs.
class ConstantModel : public nam::DSP
{
public:
  explicit ConstantModel(double level) : nam::DSP(1, 1, 48000.0), level(level) {}

  void process(double**, double** output, int num_frames) override
  {
    std::fill(output[0], output[0] + num_frames, level);
  }

  const double level;
};

// Slot i outputs i + 1.
inline std::vector<std::shared_ptr<nam::DSP>> constantModelBank(int slots = 19)
{
  std::vector<std::shared_ptr<nam::DSP>> bank;
  for (int i = 0; i < slots; ++i)
    bank.push_back(std::make_shared<ConstantModel>(i + 1.0));
  return bank;
}
