#include "tools/model_generator/fixed_shape_evaluator.h"

#include <algorithm>
#include <cstddef>

namespace modelgen
{
namespace
{
// The runtime's slope is the float nearest 0.01.
double leakyRelu(double z) { return z >= 0.0 ? z : static_cast<double>(0.01f) * z; }

// The frames one layer's taps can reach, oldest dropped first; frames before the start are zero.
class History
{
public:
  History(int frames, int channels) : _frames(frames), _channels(channels), _data(frames * channels, 0.0) {}
  void push(const std::vector<double>& frame)
  {
    _newest = (_newest + 1) % _frames;
    for (int c = 0; c < _channels; ++c)
      _data[_newest * _channels + c] = frame[c];
  }
  // The frame `back` frames before the newest.
  const double* frame(int back) const { return &_data[((_newest - back) % _frames + _frames) % _frames * _channels]; }

private:
  int _frames;
  int _channels;
  int _newest = 0;
  std::vector<double> _data;
};
} // namespace

std::vector<double> evaluateFixedShape(const FixedShapeModel& model, const std::vector<double>& input)
{
  const int m = model.channels;
  std::vector<History> histories;
  // Taps and 1x1s whose whole matrix is zero add nothing; skipping them only saves time.
  std::vector<std::vector<bool>> tapUsed;
  std::vector<bool> mixUsed;
  for (const FixedShapeLayer& layer : model.layers)
  {
    histories.emplace_back((layer.kernelSize - 1) * layer.dilation + 1, m);
    std::vector<bool> used(layer.kernelSize, false);
    for (int o = 0; o < m; ++o)
      for (int i = 0; i < m; ++i)
        for (int k = 0; k < layer.kernelSize; ++k)
          if (layer.conv[(o * m + i) * layer.kernelSize + k] != 0.0f)
            used[k] = true;
    tapUsed.push_back(used);
    bool mix = false;
    for (size_t i = 0; i < layer.layer1x1.size(); ++i)
      mix = mix || layer.layer1x1[i] != 0.0f || (i < layer.layer1x1Bias.size() && layer.layer1x1Bias[i] != 0.0f);
    mixUsed.push_back(mix);
  }
  History headHistory(kFixedHeadTaps, m);

  std::vector<double> output(input.size());
  std::vector<double> x(m), z(m), a(m), headSum(m);
  for (std::size_t t = 0; t < input.size(); ++t)
  {
    const double u = static_cast<float>(input[t]);
    for (int c = 0; c < m; ++c)
      x[c] = model.rechannel[c] * u;
    std::fill(headSum.begin(), headSum.end(), 0.0);
    for (int l = 0; l < kFixedShapeLayers; ++l)
    {
      const FixedShapeLayer& layer = model.layers[l];
      const int k = layer.kernelSize;
      histories[l].push(x);
      for (int o = 0; o < m; ++o)
        z[o] = 0.0;
      for (int tap = 0; tap < k; ++tap)
      {
        if (!tapUsed[l][tap])
          continue;
        const double* past = histories[l].frame((k - 1 - tap) * layer.dilation);
        for (int o = 0; o < m; ++o)
          for (int i = 0; i < m; ++i)
            z[o] += layer.conv[(o * m + i) * k + tap] * past[i];
      }
      for (int o = 0; o < m; ++o)
      {
        a[o] = leakyRelu(z[o] + layer.convBias[o] + layer.mixin[o] * u);
        headSum[o] += a[o];
      }
      for (int o = 0; o < m && mixUsed[l]; ++o)
      {
        double mixed = layer.layer1x1Bias[o];
        for (int i = 0; i < m; ++i)
          mixed += layer.layer1x1[o * m + i] * a[i];
        x[o] += mixed;
      }
    }
    headHistory.push(headSum);
    double y = model.headBias;
    for (int tap = 0; tap < kFixedHeadTaps; ++tap)
    {
      const double* past = headHistory.frame(kFixedHeadTaps - 1 - tap);
      for (int c = 0; c < m; ++c)
        y += model.head[c * kFixedHeadTaps + tap] * past[c];
    }
    output[t] = y * model.headScale;
  }
  return output;
}

std::vector<double> evaluatePrewarmedFixedShape(const FixedShapeModel& model, const std::vector<double>& input)
{
  int receptiveField = kFixedHeadTaps - 1;
  for (const FixedShapeLayer& layer : model.layers)
    receptiveField += (layer.kernelSize - 1) * layer.dilation;
  std::vector<double> padded(receptiveField, 0.0);
  padded.insert(padded.end(), input.begin(), input.end());
  const std::vector<double> output = evaluateFixedShape(model, padded);
  return std::vector<double>(output.begin() + receptiveField, output.end());
}
} // namespace modelgen
