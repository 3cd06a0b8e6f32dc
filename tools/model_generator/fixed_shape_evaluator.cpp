/*
 * Evaluates the fixed-shape WaveNet sample by sample in double. Each layer's non-zero conv and 1x1
 * weights are gathered once into term lists. For each sample, the rechanneled input becomes the
 * residual frame x. Each layer then pushes x into its own history, sums its dilated conv terms,
 * adds bias and the mixin of the input, applies LeakyReLU, adds the activations to the head sum
 * and adds its 1x1 mix plus bias back into x. A 16-tap head over past head sums, plus bias, times
 * scale gives each output.
 */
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
  // A layer's history holds (kernelSize - 1) * dilation + 1 frames, exactly the span its taps
  // reach, all zero at first.
  History(int frames, int channels) : _frames(frames), _channels(channels), _data(frames * channels, 0.0) {}
  void push(const std::vector<double>& frame)
  {
    // The newest index advances before the write, so frame(0) is always the frame just pushed.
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
  // Only the non-zero weights, in the order the dense sums would visit them: skipping a zero term
  // leaves every sum as it was and only saves time.
  struct Term
  {
    int tap;
    int out;
    int in;
    double weight;
  };
  std::vector<std::vector<Term>> convTerms, mixTerms;
  for (const FixedShapeLayer& layer : model.layers)
  {
    histories.emplace_back((layer.kernelSize - 1) * layer.dilation + 1, m);
    std::vector<Term> conv;
    for (int k = 0; k < layer.kernelSize; ++k)
      for (int o = 0; o < m; ++o)
        for (int i = 0; i < m; ++i)
          if (const float w = layer.conv[(o * m + i) * layer.kernelSize + k]; w != 0.0f)
            conv.push_back({k, o, i, w});
    convTerms.push_back(conv);
    std::vector<Term> mix;
    for (int o = 0; o < m; ++o)
      for (int i = 0; i < m; ++i)
        if (const float w = layer.layer1x1[o * m + i]; w != 0.0f)
          mix.push_back({0, o, i, w});
    mixTerms.push_back(mix);
  }
  History headHistory(kFixedHeadTaps, m);

  std::vector<double> output(input.size());
  std::vector<double> x(m), z(m), a(m), mixed(m), headSum(m);
  for (std::size_t t = 0; t < input.size(); ++t)
  {
    // The input is rounded to float first, as a float input stream carries it.
    const double u = static_cast<float>(input[t]);
    for (int c = 0; c < m; ++c)
      x[c] = model.rechannel[c] * u;
    std::fill(headSum.begin(), headSum.end(), 0.0);
    for (int l = 0; l < kFixedShapeLayers; ++l)
    {
      const FixedShapeLayer& layer = model.layers[l];
      const int k = layer.kernelSize;
      histories[l].push(x);
      std::fill(z.begin(), z.end(), 0.0);
      for (const Term& term : convTerms[l])
        z[term.out] += term.weight * histories[l].frame((k - 1 - term.tap) * layer.dilation)[term.in];
      for (int o = 0; o < m; ++o)
      {
        a[o] = leakyRelu(z[o] + layer.convBias[o] + layer.mixin[o] * u);
        // The head sees every layer's activations, not the residual stream.
        headSum[o] += a[o];
      }
      for (int o = 0; o < m; ++o)
        mixed[o] = layer.layer1x1Bias[o];
      for (const Term& term : mixTerms[l])
        mixed[term.out] += term.weight * a[term.in];
      for (int o = 0; o < m; ++o)
        x[o] += mixed[o];
    }
    headHistory.push(headSum);
    double y = model.headBias;
    for (int tap = 0; tap < kFixedHeadTaps; ++tap)
    {
      // Head tap 15 reads the current head sum, and tap 0 reads the one 15 samples back.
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
  // The receptive field is 15 head frames plus each layer's (kernelSize - 1) * dilation. That many
  // zeros are played first and their outputs dropped, so the result is as long as the input.
  int receptiveField = kFixedHeadTaps - 1;
  for (const FixedShapeLayer& layer : model.layers)
    receptiveField += (layer.kernelSize - 1) * layer.dilation;
  std::vector<double> padded(receptiveField, 0.0);
  padded.insert(padded.end(), input.begin(), input.end());
  const std::vector<double> output = evaluateFixedShape(model, padded);
  return std::vector<double>(output.begin() + receptiveField, output.end());
}
} // namespace modelgen
