#pragma once

#include <vector>

#include "tools/model_generator/fixed_shape_model.h"

namespace modelgen
{
// A plain, frame-by-frame evaluation of the fixed-shape WaveNet in single precision, written
// straight from its defining equations (no blocks, no ring tricks). It lets the generator measure
// what it wrote without the runtime, and gives the runtime's fast path a second opinion.
std::vector<double> evaluateFixedShape(const FixedShapeModel& model, const std::vector<double>& input);
} // namespace modelgen
