#pragma once

#include <vector>

namespace nam
{
// A model that can run at a size between 0 and 1 (1 = the full model), trading quality for cost.
// A second base next to DSP.
class SlimmableModel
{
public:
  virtual ~SlimmableModel() = default;
  virtual void SetSlimmableSize(double size) = 0;
  // Ascending sizes at which the chosen variant changes; a size equal to one selects the next.
  virtual std::vector<double> GetSlimmableSizeBreakpoints() const = 0;
};
} // namespace nam
