#pragma once

// The committed boost model files and running them through the runtime as the plug-in does.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "tools/model_generator/fixed_shape_model.h"

namespace model_files
{
constexpr int kSettings = 19;
constexpr int kBlock = 512;

inline double gainOf(int setting) { return 1.0 + 0.5 * setting; }

std::string committedPath(const std::string& fileName);
std::string readBytes(const std::string& path);
nlohmann::json parse(int setting);

// The whole file as the bank builds it: the container, running its 8-channel WaveNet.
std::unique_ptr<nam::DSP> loadContainer(int setting);
// One submodel of the file on its own (0: 3 channels, 1: 8 channels).
std::unique_ptr<nam::DSP> loadSubmodel(int setting, int index);

// One submodel's weights, as the generator lays them out.
modelgen::FixedShapeModel committedWeights(int setting, int index);

// What one layer's weights use: any convolution weight, one reading a past frame, any 1x1 weight.
struct LayerUse
{
  bool convolution;
  bool past;
  bool mixing;
};
LayerUse layerUse(const modelgen::FixedShapeLayer& layer);

// Reset (with prewarm) at 48 kHz, then the input in blocks of kBlock.
std::vector<double> run(nam::DSP& model, const std::vector<double>& input);
} // namespace model_files
