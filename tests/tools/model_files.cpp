/*
 * Loads the committed model file for a boost setting and builds NAM DSPs from the whole container
 * or from one submodel, or unpacks a submodel's fixed-shape weights. It also runs a DSP over a
 * whole signal in kBlock chunks at 48 kHz. Every loader reparses the file named by
 * modelgen::modelFileName(gainOf(setting)) under TESSIVANE_MODELS_DIR.
 */
#include "tools/model_files.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "nam/loader.h"
#include "tools/model_generator/model_file.h"

namespace model_files
{
std::string committedPath(const std::string& fileName) { return std::string(TESSIVANE_MODELS_DIR) + "/" + fileName; }

// Reads the file as raw bytes and throws runtime_error when it cannot be opened.
std::string readBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

nlohmann::json parse(int setting)
{
  return nlohmann::json::parse(readBytes(committedPath(modelgen::modelFileName(gainOf(setting)))));
}

std::unique_ptr<nam::DSP> loadContainer(int setting) { return nam::get_dsp(parse(setting), nam::DspLoadOptions{}); }

std::unique_ptr<nam::DSP> loadSubmodel(int setting, int index)
{
  // Each at() throws if a key or index is missing.
  return nam::get_dsp(parse(setting).at("config").at("submodels").at(index).at("model"), nam::DspLoadOptions{});
}

modelgen::FixedShapeModel committedWeights(int setting, int index)
{
  const nlohmann::json model = parse(setting).at("config").at("submodels").at(index).at("model");
  // The channel count comes from the first layer's config and sizes the weight stream.
  return modelgen::FixedShapeModel::fromWeightStream(model.at("config").at("layers").at(0).at("channels").get<int>(),
                                                     model.at("weights").get<std::vector<float>>());
}

LayerUse layerUse(const modelgen::FixedShapeLayer& layer)
{
  LayerUse use{false, false, false};
  // Conv holds kernelSize taps per group, and the last tap of each reads the current frame. With
  // kernelSize 3, only indices 2, 5 and 8 read the present; a nonzero weight anywhere else reads
  // the past.
  const int current = layer.kernelSize - 1;
  for (size_t i = 0; i < layer.conv.size(); ++i)
    if (layer.conv[i] != 0.0f)
    {
      use.convolution = true;
      use.past = use.past || static_cast<int>(i % layer.kernelSize) != current;
    }
  for (float w : layer.layer1x1)
    use.mixing = use.mixing || w != 0.0f;
  return use;
}

std::vector<double> run(nam::DSP& model, const std::vector<double>& input)
{
  // Reset clears the model's history so each run starts alike.
  model.Reset(48000.0, kBlock);
  // Copies the input because process takes non-const pointers.
  std::vector<double> in(input), out(input.size());
  for (size_t start = 0; start < input.size(); start += kBlock)
  {
    double* inPtr = in.data() + start;
    double* outPtr = out.data() + start;
    // The final chunk is shorter: with a block of 256, 1000 samples run as 256, 256, 256 and 232.
    model.process(&inPtr, &outPtr, static_cast<int>(std::min<size_t>(kBlock, input.size() - start)));
  }
  return out;
}
} // namespace model_files
