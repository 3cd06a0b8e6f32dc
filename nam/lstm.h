#pragma once

#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam
{
namespace lstm
{
// One long short-term memory cell. Gate rows: input, forget, candidate, output, H each.
class LSTMCell
{
public:
  // Reads the gate weights row by row, the gate biases, the initial hidden and cell states.
  LSTMCell(int input_size, int hidden_size, std::vector<float>::iterator& weights);

  // One time step on input_size values.
  void process_(const Eigen::Ref<const Eigen::VectorXf>& x);
  // The hidden state: the cell's output and its recurrent input at the next step.
  auto get_hidden_state() const { return _xh.tail(_hidden_size); }

  // Columns 0 .. I-1 act on the input, I .. I+H-1 on the previous hidden state.
  Eigen::MatrixXf _w;
  Eigen::VectorXf _b;
  // The current input followed by the hidden state.
  Eigen::VectorXf _xh;
  Eigen::VectorXf _ifgo;
  Eigen::VectorXf _c;

private:
  int _input_size;
  int _hidden_size;
};

struct LSTMConfig;

// Stacked cells run once per sample, then a linear head. Its memory is the cells' state alone.
class LSTM : public DSP
{
public:
  // Refuses a weight list shorter than the configuration needs, before reading any of it.
  LSTM(const LSTMConfig& config, std::vector<float>& weights, double expected_sample_rate);

  void process(double** input, double** output, int num_frames) override;
  // Half a second at the file's own rate, at least one sample.
  int GetPrewarmSamples() override;

  Eigen::MatrixXf _head_weight;
  Eigen::VectorXf _head_bias;
  std::vector<LSTMCell> _layers;
  Eigen::VectorXf _input;
  Eigen::VectorXf _output;

private:
  void _process_sample();
};

struct LSTMConfig : public ModelConfig
{
  int num_layers = 0;
  int input_size = 0;
  int hidden_size = 0;
  int in_channels = 1;
  int out_channels = 1;

  // How many weights the model reads; longer lists are accepted, their surplus ignored.
  double weight_count() const;
  std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;
};

// The parser registered under "LSTM".
std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double expected_sample_rate);
} // namespace lstm
} // namespace nam
