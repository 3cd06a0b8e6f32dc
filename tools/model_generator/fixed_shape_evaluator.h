#pragma once

#include <vector>

#include "tools/model_generator/fixed_shape_model.h"

namespace modelgen
{
// A plain, frame-by-frame evaluation of the fixed-shape WaveNet, written straight from its
// defining equations (no blocks, no ring tricks). It computes in double: the exact function of the
// float weights, free of any one implementation's single-precision rounding, so the numbers the
// generator writes do not depend on the runtime's kernels or this CPU.
// Frames before the input read as zero, as after the runtime's SetMaxBufferSize.
std::vector<double> evaluateFixedShape(const FixedShapeModel& model, const std::vector<double>& input);

// As the plug-in plays it: after the runtime's prewarm, that is its receptive field of silence.
std::vector<double> evaluatePrewarmedFixedShape(const FixedShapeModel& model, const std::vector<double>& input);
} // namespace modelgen
