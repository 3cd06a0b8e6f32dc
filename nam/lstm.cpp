/*
 * Runs a stack of LSTM cells one sample at a time, feeding each cell's hidden state to the next
 * and a linear head on the last. Weights are read in order: each cell's gate matrix row by row,
 * the gate biases, the initial hidden state and the initial cell state, then the head matrix row
 * by row and its bias. The config's weight_count is checked before any read, so the shared
 * iterator stays inside the vector.
 */
#include "nam/lstm.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "nam/json_number.h"
#include "nam/limits.h"

namespace nam
{
namespace lstm
{
namespace
{
const ConfigParserHelper registration("LSTM", create_config);

float sigmoid(float x)
{
  return 1.0f / (std::exp(-x) + 1.0f);
}
} // namespace

LSTMCell::LSTMCell(int input_size, int hidden_size, std::vector<float>::iterator& weights)
: _w(4 * hidden_size, input_size + hidden_size)
, _b(4 * hidden_size)
, _xh(Eigen::VectorXf::Zero(input_size + hidden_size))
, _ifgo(Eigen::VectorXf::Zero(4 * hidden_size))
, _c(hidden_size)
, _input_size(input_size)
, _hidden_size(hidden_size)
{
  // Each cell reads 4h(in + h) + 4h + h + h values: with one input and a hidden size of 2, that is
  // 24 + 8 + 2 + 2 = 36.
  for (long row = 0; row < _w.rows(); ++row)
    for (long column = 0; column < _w.cols(); ++column)
      _w(row, column) = *(weights++);
  for (long i = 0; i < _b.size(); ++i)
    _b(i) = *(weights++);
  // The initial hidden state lives in the tail of _xh, where the first sample's gates read it.
  for (int k = 0; k < hidden_size; ++k)
    _xh(input_size + k) = *(weights++);
  for (int k = 0; k < hidden_size; ++k)
    _c(k) = *(weights++);
}

void LSTMCell::process_(const Eigen::Ref<const Eigen::VectorXf>& x)
{
  const int h = _hidden_size;
  _xh.head(_input_size) = x;
  // Rows come in four blocks of h, for the input, forget, cell candidate and output gates,
  // matching the i, f, g and o reads below.
  _ifgo.noalias() = _w * _xh;
  _ifgo += _b;
  for (int k = 0; k < h; ++k)
  {
    const float i = _ifgo(k), f = _ifgo(h + k), g = _ifgo(2 * h + k);
    _c(k) = sigmoid(f) * _c(k) + std::tanh(g) * sigmoid(i);
  }
  for (int k = 0; k < h; ++k)
    _xh(_input_size + k) = std::tanh(_c(k)) * sigmoid(_ifgo(3 * h + k));
}

LSTM::LSTM(const LSTMConfig& config, std::vector<float>& weights, double expected_sample_rate)
: DSP(config.in_channels, config.out_channels, expected_sample_rate)
, _input(Eigen::VectorXf::Zero(config.input_size))
, _output(Eigen::VectorXf::Zero(config.out_channels))
{
  // Extra weights are tolerated; too few are refused. One input, a hidden size of 2, one layer and
  // one output need 36 + 2 * 1 + 1 = 39.
  const double needed = config.weight_count();
  if (static_cast<double>(weights.size()) < needed)
    throw std::runtime_error("LSTM: the weights hold " + std::to_string(weights.size())
                             + " values, the configuration needs " + std::to_string(static_cast<long long>(needed)));

  auto it = weights.begin();
  const int hidden = config.hidden_size;
  for (int layer = 0; layer < config.num_layers; ++layer)
    _layers.emplace_back(layer == 0 ? config.input_size : hidden, hidden, it);
  _head_weight.resize(config.out_channels, hidden);
  for (int row = 0; row < config.out_channels; ++row)
    for (int column = 0; column < hidden; ++column)
      _head_weight(row, column) = *(it++);
  _head_bias.resize(config.out_channels);
  for (int row = 0; row < config.out_channels; ++row)
    _head_bias(row) = *(it++);
}

void LSTM::process(double** input, double** output, int num_frames)
{
  for (int t = 0; t < num_frames; ++t)
  {
    for (int c = 0; c < _in_channels; ++c)
      _input(c) = static_cast<float>(input[c][t]);
    _process_sample();
    for (int c = 0; c < _out_channels; ++c)
      output[c][t] = _output(c);
  }
}

void LSTM::_process_sample()
{
  // With no layers the input passes through channel by channel, and outputs beyond the inputs are
  // zero.
  if (_layers.empty())
  {
    for (int c = 0; c < _out_channels; ++c)
      _output(c) = c < _in_channels ? _input(c) : 0.0f;
    return;
  }
  _layers.front().process_(_input);
  for (std::size_t layer = 1; layer < _layers.size(); ++layer)
    _layers[layer].process_(_layers[layer - 1].get_hidden_state());
  _output.noalias() = _head_weight * _layers.back().get_hidden_state();
  _output += _head_bias;
}

int LSTM::GetPrewarmSamples()
{
  // Half a second at the file's rate, cut in double first: a hostile rate must not overflow the int.
  const double samples = std::min(_expected_sample_rate * 0.5, static_cast<double>(limits::kMaxReceptiveField));
  // At 48000 Hz this is 24000; a missing rate of -1, or any rate under 4 Hz, gives 1.
  return samples >= 2.0 ? static_cast<int>(samples) : 1;
}

double LSTMConfig::weight_count() const
{
  // In double: a hostile size must not overflow the count that guards the reads.
  const double h = hidden_size;
  const double head = out_channels * (h + 1.0);
  if (num_layers <= 0)
    return head;
  // Later layers take hidden_size inputs, so each one adds 4h * 2h + 6h.
  return 4.0 * h * (input_size + h) + 6.0 * h + (num_layers - 1.0) * (8.0 * h * h + 6.0 * h) + head;
}

std::unique_ptr<DSP> LSTMConfig::create(std::vector<float> weights, double expected_sample_rate)
{
  return std::make_unique<LSTM>(*this, weights, expected_sample_rate);
}

std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double)
{
  auto parsed = std::make_unique<LSTMConfig>();
  // A negative num_layers passes this cap and builds no cells, the same as zero.
  parsed->num_layers = limits::checked("LSTM: num_layers", json_int(config.at("num_layers")), limits::kMaxLayers);
  parsed->input_size = limits::checked("LSTM: input_size", json_int(config.at("input_size")), limits::kMaxChannels);
  parsed->hidden_size =
    limits::checked("LSTM: hidden_size", json_int(config.at("hidden_size")), limits::kMaxChannels);
  parsed->in_channels = json_int_or(config, "in_channels", 1);
  parsed->out_channels = json_int_or(config, "out_channels", 1);
  if (parsed->hidden_size < 0)
    throw std::runtime_error("LSTM: hidden_size (" + std::to_string(parsed->hidden_size) + ") must not be negative");
  // The first cell reads one value per input channel; a file that disagrees is refused.
  if (parsed->input_size != parsed->in_channels)
    throw std::runtime_error("LSTM: input_size (" + std::to_string(parsed->input_size) + ") must equal in_channels ("
                             + std::to_string(parsed->in_channels) + ")");
  return parsed;
}
} // namespace lstm
} // namespace nam
