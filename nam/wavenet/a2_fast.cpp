/*
 * Builds the fixed-shape fast WaveNet from a flat weight list. A2FastConfig::create picks the
 * template instance for 3 or 8 channels. read_weights then consumes the list strictly in order:
 * the rechannel weights; for each layer, the convolution, its bias, the mixin, the 1x1 matrix and
 * its bias; then the head's weights, bias and scale. Running out of weights, or leaving any
 * unread, throws.
 */
#include "nam/wavenet/a2_fast.h"

#include <stdexcept>
#include <string>

#include "nam/wavenet/a2_fast_model.h"
#include "nam/wavenet/a2_shape.h"

namespace nam::wavenet::a2_fast
{
namespace
{
class WeightStream
{
public:
  explicit WeightStream(const std::vector<float>& weights) : _weights(weights) {}

  float next()
  {
    if (_pos == _weights.size())
      throw std::runtime_error("A2FastModel: weight stream exhausted");
    return _weights[_pos++];
  }

  template <typename Container>
  void fill(Container& values)
  {
    for (float& value : values)
      value = next();
  }

  // Stream order is output channel, then input channel (then tap); storage is column-major.
  void fill_matrix(float* matrix, int m)
  {
    for (int out = 0; out < m; ++out)
      for (int in = 0; in < m; ++in)
        matrix[in * m + out] = next();
  }

  std::size_t remaining() const { return _weights.size() - _pos; }

private:
  const std::vector<float>& _weights;
  std::size_t _pos = 0;
};

template <int M>
void read_weights(A2FastModel<M>& model, const std::vector<float>& weights)
{
  WeightStream stream(weights);
  stream.fill(model._rechannel_weight);
  for (auto& layer : model._layers)
  {
    const int taps = layer.kernel_size;
    for (int out = 0; out < M; ++out)
      for (int in = 0; in < M; ++in)
        for (int k = 0; k < taps; ++k)
          layer.conv_weight[k * M * M + in * M + out] = stream.next();
    stream.fill(layer.conv_bias);
    stream.fill(layer.mixin_weight);
    stream.fill_matrix(layer.layer1x1_weight.data(), M);
    stream.fill(layer.layer1x1_bias);
  }
  for (int in = 0; in < M; ++in)
    for (int l = 0; l < 16; ++l)
      model._head_weight[l * M + in] = stream.next();
  model._head_bias = stream.next();
  model._head_scale = stream.next();

  if (stream.remaining() != 0)
    throw std::runtime_error("A2FastModel: weight stream has " + std::to_string(stream.remaining())
                             + " trailing bytes");
}

template <int M>
std::unique_ptr<nam::DSP> build(const std::vector<float>& weights, double expected_sample_rate)
{
  auto model = std::make_unique<A2FastModel<M>>(expected_sample_rate);
  read_weights(*model, weights);
  return model;
}
} // namespace

std::unique_ptr<nam::DSP> A2FastConfig::create(std::vector<float> weights, double expected_sample_rate)
{
  if (channels == 8)
    return build<8>(weights, expected_sample_rate);
  if (channels == 3)
    return build<3>(weights, expected_sample_rate);
  throw std::runtime_error("A2FastConfig: unsupported channel count " + std::to_string(channels));
}

std::unique_ptr<nam::ModelConfig> create_a2_fast_config(const nlohmann::json& config)
{
  int channels = 0;
  // is_a2_shape also reports the channel count; create then rejects any count other than 3 and 8.
  if (!is_a2_shape(config, &channels))
    throw std::runtime_error("create_a2_fast_config: config does not match A2 shape");
  return std::make_unique<A2FastConfig>(channels);
}
} // namespace nam::wavenet::a2_fast
