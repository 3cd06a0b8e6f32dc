/*
 * Builds and runs a chain of kernel-2 dilated convolution blocks followed by a pointwise head,
 * registered as the "ConvNet" parser. The constructor validates the dilations before the buffered
 * base allocates history, then reads each block's weights and the head's, checking the count
 * before every read. process splits calls longer than the prepared size into pieces. process_piece
 * copies each piece from the base's float history into a matrix and passes it through the blocks
 * in order, each block reading the previous one's _block_out. It stores the last output in
 * _block_vals and applies the head.
 */
#include "nam/convnet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "nam/json_number.h"
#include "nam/limits.h"

namespace nam
{
namespace convnet
{
namespace
{
const ConfigParserHelper registration("ConvNet", create_config);
constexpr int kKernelSize = 2;

// A chain without a block has no receptive field, and a negative dilation would reach past the
// newest frame of a convolution's history: both are refused before anything is built.
int largest_dilation(const ConvNetConfig& config)
{
  if (config.dilations.empty())
    throw std::runtime_error("ConvNet: 'dilations' must hold at least one entry");
  // The receptive field is 1 plus the sum of the dilations: {1, 2, 4} gives 8.
  std::int64_t receptive_field = 1;
  for (const int dilation : config.dilations)
  {
    if (dilation < 0)
      throw std::runtime_error("ConvNet: dilation " + std::to_string(dilation) + " is negative");
    receptive_field += dilation;
  }
  if (receptive_field > limits::kMaxReceptiveField)
    limits::refuse("ConvNet: receptive field", receptive_field, limits::kMaxReceptiveField);
  if (config.channels < 0)
    throw std::runtime_error("ConvNet: channels (" + std::to_string(config.channels) + ") must not be negative");
  // Only the largest dilation becomes the base's receptive field; each convolution keeps its own
  // lookback.
  return *std::max_element(config.dilations.begin(), config.dilations.end());
}
} // namespace

std::int64_t ConvNetBlock::weight_count(int in_channels, int out_channels, bool batchnorm, int groups)
{
  const std::int64_t out = out_channels;
  // Two taps of out x in/groups weights, then either a bias per channel or the batch-norm mean,
  // variance, weight and bias per channel plus one epsilon: in 1, out 16, groups 1 gives 48, or 97
  // with batch norm.
  const std::int64_t taps = out * (in_channels / groups) * kKernelSize;
  return taps + (batchnorm ? 4 * out + 1 : out);
}

void ConvNetBlock::set_weights_(int in_channels, int out_channels, int dilation, bool batchnorm,
                                const activations::ActivationConfig& activation, int groups,
                                std::vector<float>::iterator& weights)
{
  _batchnorm = batchnorm;
  // With batch norm the convolution has no bias, since the folded offset takes its place.
  _conv.set_size_(in_channels, out_channels, kKernelSize, !batchnorm, dilation, groups);
  _conv.set_weights_(weights);
  if (batchnorm)
  {
    const auto read = [&weights, out_channels] {
      Eigen::VectorXf values(out_channels);
      for (int k = 0; k < out_channels; ++k)
        values(k) = *(weights++);
      return values;
    };
    const Eigen::VectorXf mean = read();
    const Eigen::VectorXf variance = read();
    const Eigen::VectorXf weight = read();
    const Eigen::VectorXf bias = read();
    const float epsilon = *(weights++);
    _bn_scale.resize(out_channels);
    _bn_loc.resize(out_channels);
    for (int k = 0; k < out_channels; ++k)
    {
      // Folds batch norm into scale * x + loc, equal to weight * (x - mean) / sqrt(variance +
      // epsilon) + bias: variance 3, epsilon 1, weight 2, mean 0.5 and bias 0 give scale 1 and loc
      // -0.5.
      _bn_scale(k) = weight(k) / std::sqrt(variance(k) + epsilon);
      _bn_loc(k) = bias(k) - _bn_scale(k) * mean(k);
    }
  }
  _activation = activations::Activation::get_activation(activation);
}

void ConvNetBlock::SetMaxBufferSize(int max_buffer_size)
{
  _conv.SetMaxBufferSize(max_buffer_size);
  _block_out = Eigen::MatrixXf::Zero(_conv.get_out_channels(), max_buffer_size);
}

void ConvNetBlock::process_(const Eigen::MatrixXf& input, int num_frames)
{
  _conv.Process(input, num_frames);
  auto frames = _block_out.leftCols(num_frames);
  // Copied into the block's own buffer, where normalisation and activation are applied, leaving
  // the convolution's output as it is.
  frames = _conv.GetOutput().leftCols(num_frames);
  if (_batchnorm)
  {
    frames.array().colwise() *= _bn_scale.array();
    frames.array().colwise() += _bn_loc.array();
  }
  _activation->apply(frames);
}

ConvNet::ConvNet(const ConvNetConfig& config, std::vector<float>& weights, double expected_sample_rate)
: Buffer(config.in_channels, config.out_channels, largest_dilation(config), expected_sample_rate)
, _block_vals(1)
, _piece_inputs(static_cast<std::size_t>(config.in_channels))
, _piece_outputs(static_cast<std::size_t>(config.out_channels))
{
  const auto mismatch = [] { return std::runtime_error("Didn't touch all the weights when initializing ConvNet"); };
  auto it = weights.begin();
  const auto remaining = [&] { return static_cast<std::int64_t>(weights.end() - it); };

  _blocks.resize(config.dilations.size());
  int prewarm = 1; // bounded by largest_dilation
  for (std::size_t i = 0; i < _blocks.size(); ++i)
  {
    const int block_in = i == 0 ? config.in_channels : config.channels;
    // Checked before each read so a short list is refused instead of read past; the count uses
    // groups of at least 1 so it never divides by zero, while set_size_ gets the configured value.
    if (ConvNetBlock::weight_count(block_in, config.channels, config.batchnorm, std::max(config.groups, 1))
        > remaining())
      throw mismatch();
    _blocks[i].set_weights_(block_in, config.channels, config.dilations[i], config.batchnorm, config.activation,
                            config.groups, it);
    // prewarm ends as 1 plus the sum of the dilations, the receptive field that largest_dilation
    // already bounded.
    prewarm += config.dilations[i];
  }

  // The head is a row-major weight matrix then one bias per output: out 1 with channels 16 needs
  // 17, and leftover weights are refused as well as a shortfall.
  const std::int64_t head_count = static_cast<std::int64_t>(config.out_channels) * (config.channels + 1);
  if (head_count != remaining())
    throw mismatch();
  _head.weight.resize(config.out_channels, config.channels);
  for (int row = 0; row < config.out_channels; ++row)
    for (int column = 0; column < config.channels; ++column)
      _head.weight(row, column) = *(it++);
  _head.bias.resize(config.out_channels);
  for (int row = 0; row < config.out_channels; ++row)
    _head.bias(row) = *(it++);
  _prewarm_samples = prewarm;
}

void ConvNet::SetMaxBufferSize(int maxBufferSize)
{
  DSP::SetMaxBufferSize(maxBufferSize);
  for (auto& block : _blocks)
    block.SetMaxBufferSize(maxBufferSize);
  _block_input = Eigen::MatrixXf::Zero(_in_channels, maxBufferSize);
  _head_out = Eigen::MatrixXf::Zero(_out_channels, maxBufferSize);
}

void ConvNet::_update_buffers_(double** input, int num_frames)
{
  Buffer::_update_buffers_(input, num_frames);
  const long rows = _blocks.back().get_out_channels();
  const long columns = static_cast<long>(_input_buffers[0].size());
  // Resized and zeroed only when the last block's width or the history length changes, so it keeps
  // the history's layout after the base grows it.
  if (_block_vals[0].rows() != rows || _block_vals[0].cols() != columns)
    _block_vals[0] = Eigen::MatrixXf::Zero(rows, columns);
}

void ConvNet::process(double** input, double** output, int num_frames)
{
  // The prepared size is read from the head's output width.
  const int piece = static_cast<int>(_head_out.cols());
  if (num_frames <= piece)
  {
    process_piece(input, output, num_frames);
    return;
  }
  // Unprepared: no piece size exists, so the output is silence.
  if (piece == 0)
  {
    for (int c = 0; c < _out_channels; ++c)
      std::fill(output[c], output[c] + num_frames, 0.0);
    return;
  }
  // For 1200 frames with 512 prepared, pieces of 512, 512 and 176 run, each with the channel
  // pointers shifted to its start.
  for (int start = 0; start < num_frames; start += piece)
  {
    for (int c = 0; c < _in_channels; ++c)
      _piece_inputs[static_cast<std::size_t>(c)] = input[c] + start;
    for (int c = 0; c < _out_channels; ++c)
      _piece_outputs[static_cast<std::size_t>(c)] = output[c] + start;
    process_piece(_piece_inputs.data(), _piece_outputs.data(), std::min(piece, num_frames - start));
  }
}

void ConvNet::process_piece(double** input, double** output, int num_frames)
{
  if (num_frames <= 0)
    return;
  _update_buffers_(input, num_frames);
  // Read after _update_buffers_, which may have rewound the offset.
  const std::int64_t position = _input_buffer_offset;
  for (int c = 0; c < _in_channels; ++c)
    _block_input.row(c).head(num_frames) =
      Eigen::Map<const Eigen::RowVectorXf>(_input_buffers[static_cast<std::size_t>(c)].data() + position, num_frames);

  const Eigen::MatrixXf* block_input = &_block_input;
  for (auto& block : _blocks)
  {
    block.process_(*block_input, num_frames);
    // Each block reads its predecessor's output in place; nothing is copied between blocks.
    block_input = &block._block_out;
  }

  auto last = _block_vals[0].middleCols(position, num_frames);
  last = block_input->leftCols(num_frames);
  auto head = _head_out.leftCols(num_frames);
  head.noalias() = _head.weight * last;
  head.colwise() += _head.bias;
  for (int c = 0; c < _out_channels; ++c)
    for (int t = 0; t < num_frames; ++t)
      output[c][t] = head(c, t);
  _input_buffer_offset += num_frames;
}

std::unique_ptr<DSP> ConvNetConfig::create(std::vector<float> weights, double expected_sample_rate)
{
  return std::make_unique<ConvNet>(*this, weights, expected_sample_rate);
}

std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double)
{
  auto parsed = std::make_unique<ConvNetConfig>();
  parsed->channels = limits::checked("ConvNet: channels", json_int(config.at("channels")), limits::kMaxChannels);
  parsed->dilations = json_ints(config.at("dilations"));
  if (static_cast<std::int64_t>(parsed->dilations.size()) > limits::kMaxLayers)
    limits::refuse("ConvNet: number of dilations", static_cast<std::int64_t>(parsed->dilations.size()),
                   limits::kMaxLayers);
  parsed->batchnorm = config.at("batchnorm").get<bool>();
  parsed->activation = activations::ActivationConfig::from_json(config.at("activation"));
  parsed->groups = json_int_or(config, "groups", 1);
  parsed->in_channels = json_int_or(config, "in_channels", 1);
  parsed->out_channels = json_int_or(config, "out_channels", 1);
  return parsed;
}
} // namespace convnet
} // namespace nam
