/*
 * Assembles the general WaveNet from parsed layer-array and head parameters and runs audio blocks
 * through it. The constructor checks that shapes chain from the input through every array to the
 * head, loads the weights, and fixes the prewarm length. SetMaxBufferSize sizes every buffer, and
 * process grows them itself for longer blocks. In process the input becomes the condition,
 * optionally passed through the condition DSP. The arrays then run in order, handing residual and
 * head streams forward, and the final head stream is scaled and written out, through the
 * post-stack head if there is one.
 */
#include "nam/wavenet/model.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "nam/limits.h"
#include "nam/wavenet/shape_budget.h"

namespace nam::wavenet
{
namespace
{
int output_channels(const std::vector<LayerArrayParams>& arrays, bool with_head,
                    const std::optional<HeadParams>& head_params)
{
  if (arrays.empty())
    throw std::runtime_error("WaveNet requires at least one layer array");
  // The output width is the post-stack head's out_channels when that head is used, and the last
  // array's head_size otherwise. This runs in the base initialiser, so the empty check happens
  // before back() is called.
  return with_head && head_params ? head_params->out_channels : arrays.back().head_size;
}

int head_input_channels(const LayerArrayParams& params)
{
  // Must agree with LayerArray's _head_input_channels, because the preceding array's head output
  // is copied into that accumulator.
  return params.head1x1_params.active ? params.head1x1_params.out_channels : params.bottleneck;
}

std::string text(long value)
{
  return std::to_string(value);
}

// Shapes that nothing else ties together but that processing relies on: each array reads the
// rows the model or the preceding array hands it, so every one of them must match.
void check_array_inputs(const std::vector<LayerArrayParams>& arrays, std::size_t i, int in_channels,
                        bool has_condition_dsp)
{
  const LayerArrayParams& params = arrays[i];
  // Without a condition DSP the condition is the raw input, so every array's condition_size must
  // equal in_channels.
  if (!has_condition_dsp && params.condition_size != in_channels)
    throw std::runtime_error("condition_size of layer " + text(i) + " (" + text(params.condition_size)
                             + ") doesn't match in_channels (" + text(in_channels) + ")");
  if (i == 0)
  {
    if (params.input_size != in_channels)
      throw std::runtime_error("input_size of layer 0 (" + text(params.input_size) + ") doesn't match in_channels ("
                               + text(in_channels) + ")");
    return;
  }
  const LayerArrayParams& preceding = arrays[i - 1];
  if (params.input_size != preceding.channels)
    throw std::runtime_error("input_size of layer " + text(i) + " (" + text(params.input_size)
                             + ") doesn't match channels of preceding layer (" + text(preceding.channels) + ")");
  // Array i starts its head accumulator from the preceding array's head output, so the row counts
  // must agree.
  if (head_input_channels(params) != preceding.head_size)
    throw std::runtime_error("head input channels of layer " + text(i) + " (" + text(head_input_channels(params))
                             + ") don't match head_size of preceding layer (" + text(preceding.head_size) + ")");
}
} // namespace

WaveNet::WaveNet(int in_channels, const std::vector<LayerArrayParams>& layer_array_params, float head_scale,
                 bool with_head, std::optional<HeadParams> head_params, std::vector<float> weights,
                 std::unique_ptr<nam::DSP> condition_dsp, double expected_sample_rate)
: nam::DSP(in_channels, output_channels(layer_array_params, with_head, head_params), expected_sample_rate)
, _condition_dsp(std::move(condition_dsp))
, _head_scale(head_scale)
{
  check_shape_budget(layer_array_params, head_params);
  if (_condition_dsp && _condition_dsp->_in_channels != in_channels)
    throw std::runtime_error("input channels of WaveNet (" + text(in_channels)
                             + ") don't match input channels of condition DSP ("
                             + text(_condition_dsp->_in_channels) + ")!\n");

  const int last_head_size = layer_array_params.back().head_size;
  if (with_head)
  {
    // with_head and head_params must agree in both directions, and the head reads the last array's
    // head output.
    if (!head_params)
      throw std::runtime_error("WaveNet: with_head is true but head configuration is missing");
    if (head_params->in_channels != last_head_size)
      throw std::runtime_error("WaveNet head in_channels (" + text(head_params->in_channels)
                               + ") must match last layer array head_size (" + text(last_head_size) + ")");
    _post_stack_head = std::make_unique<detail::Head>(*head_params);
  }
  else if (head_params)
    throw std::runtime_error("WaveNet: head configuration provided but with_head is false");

  for (std::size_t i = 0; i < layer_array_params.size(); ++i)
  {
    const LayerArrayParams& params = layer_array_params[i];
    // With a condition DSP, every array receives that DSP's output as its condition.
    if (_condition_dsp && params.condition_size != _condition_dsp->_out_channels)
      throw std::runtime_error("condition_size of layer " + text(i) + " (" + text(params.condition_size)
                               + ") doesn't match output channels of condition DSP ("
                               + text(_condition_dsp->_out_channels) + ")!\n");
    // The array is built before the cross-array checks below, so its own std::invalid_argument
    // shape errors surface first.
    _layer_arrays.emplace_back(params);
    if (i > 0 && params.channels != layer_array_params[i - 1].head_size)
      throw std::runtime_error("channels of layer " + text(i) + " (" + text(params.channels)
                               + ") doesn't match head_size of preceding layer ("
                               + text(layer_array_params[i - 1].head_size) + ")!\n");
    check_array_inputs(layer_array_params, i, in_channels, _condition_dsp != nullptr);
  }

  // Counted first, so a short vector fails before anything past its end is read.
  long expected = 1;
  // The initial 1 counts head_scale. Example: arrays needing 100 weights and a head needing 20
  // give 121; 120 weights throw here, and 122 throw only after loading.
  for (const auto& array : _layer_arrays)
    expected += array.weight_count();
  if (_post_stack_head)
    expected += _post_stack_head->weight_count();
  const long provided = static_cast<long>(weights.size());
  if (provided < expected)
    throw std::runtime_error("Weight mismatch: provided " + text(provided) + " weights, but the model expects more.");
  auto it = weights.begin();
  for (auto& array : _layer_arrays)
    array.set_weights_(it);
  if (_post_stack_head)
    _post_stack_head->set_weights_(it);
  // The final weight replaces the head_scale passed to the constructor.
  _head_scale = *it++;
  if (provided > expected)
    throw std::runtime_error("Weight mismatch: assigned " + text(expected) + " weights, but " + text(provided)
                             + " were provided.");

  // Starts from the condition DSP's prewarm, or 1 without one. Example: one array with kernel 3
  // and dilations 1, 2, 4 (receptive field 14) and a head kernel of 1 adds 14 - 1 + 1, giving 15.
  long prewarm = _condition_dsp ? _condition_dsp->GetPrewarmSamples() : 1;
  for (std::size_t i = 0; i < _layer_arrays.size(); ++i)
    prewarm += _layer_arrays[i].receptive_field() - 1 + layer_array_params[i].head_kernel_size;
  if (_post_stack_head)
    prewarm += _post_stack_head->receptive_field();
  // Values above kMaxReceptiveField go to limits::refuse, and the int cast comes only after this
  // bound check.
  if (prewarm > limits::kMaxReceptiveField)
    limits::refuse("WaveNet: receptive field", prewarm, limits::kMaxReceptiveField);
  _prewarm_samples = static_cast<int>(prewarm);
}

void WaveNet::SetPrewarmOnReset(bool prewarm)
{
  // The flag is forwarded so the condition DSP follows the same prewarm setting as the model.
  nam::DSP::SetPrewarmOnReset(prewarm);
  if (_condition_dsp)
    _condition_dsp->SetPrewarmOnReset(prewarm);
}

void WaveNet::SetMaxBufferSize(int maxBufferSize)
{
  nam::DSP::SetMaxBufferSize(maxBufferSize);
  // Without a condition DSP the condition output mirrors the condition input, so both get the same
  // row count.
  const int rows = _get_condition_dim();
  _condition_input.resize(rows, maxBufferSize);
  if (_condition_dsp)
  {
    _condition_dsp->SetMaxBufferSize(maxBufferSize);
    const int outputs = _condition_dsp->_out_channels;
    _condition_output.resize(outputs, maxBufferSize);
    // The condition DSP exchanges double arrays through pointer tables. Those tables are rebuilt
    // after every assign because assign replaces the buffers the pointers refer to.
    _condition_input_buffers.assign(rows, std::vector<double>(maxBufferSize));
    _condition_output_buffers.assign(outputs, std::vector<double>(maxBufferSize));
    _condition_input_ptrs.clear();
    _condition_output_ptrs.clear();
    for (auto& buffer : _condition_input_buffers)
      _condition_input_ptrs.push_back(buffer.data());
    for (auto& buffer : _condition_output_buffers)
      _condition_output_ptrs.push_back(buffer.data());
  }
  else
    _condition_output.resize(rows, maxBufferSize);
  for (auto& array : _layer_arrays)
    array.SetMaxBufferSize(maxBufferSize);
  if (_post_stack_head)
  {
    _post_stack_head->SetMaxBufferSize(maxBufferSize);
    // Sized by the head's in_channels, which the constructor tied to the last array's head_size.
    _post_stack_head_input.resize(_post_stack_head->_in_channels, maxBufferSize);
  }
}

void WaveNet::_set_condition_array(double** input, int num_frames)
{
  // Copies _in_channels rows of the host input, converting each sample to float.
  for (int c = 0; c < _in_channels; ++c)
    for (int t = 0; t < num_frames; ++t)
      _condition_input(c, t) = static_cast<float>(input[c][t]);
}

void WaveNet::_process_condition(int num_frames)
{
  if (!_condition_dsp)
  {
    _condition_output.leftCols(num_frames) = _condition_input.leftCols(num_frames);
    return;
  }
  for (int c = 0; c < _get_condition_dim(); ++c)
    for (int t = 0; t < num_frames; ++t)
      _condition_input_buffers[c][t] = _condition_input(c, t);
  // The float condition is converted to double, processed, and converted back into
  // _condition_output.
  _condition_dsp->process(_condition_input_ptrs.data(), _condition_output_ptrs.data(), num_frames);
  for (std::size_t c = 0; c < _condition_output_buffers.size(); ++c)
    for (int t = 0; t < num_frames; ++t)
      _condition_output(static_cast<long>(c), t) = static_cast<float>(_condition_output_buffers[c][t]);
}

void WaveNet::process(double** input, double** output, int num_frames)
{
  // An empty or negative block returns without writing any output.
  if (num_frames < 1)
    return;
  // A longer block resizes every buffer before processing.
  if (num_frames > _max_buffer_size)
    SetMaxBufferSize(num_frames);
  const int n = num_frames;
  _set_condition_array(input, n);
  _process_condition(n);

  for (std::size_t i = 0; i < _layer_arrays.size(); ++i)
  {
    detail::LayerArray& array = _layer_arrays[i];
    if (i == 0)
    {
      // The first array's head accumulator is cleared across all columns; later arrays start from
      // the preceding array's head output.
      array._head_inputs.setZero();
      // The first array reads the input itself, never the condition model's output.
      array.ProcessInner(_condition_input, _condition_output, n);
      continue;
    }
    const detail::LayerArray& preceding = _layer_arrays[i - 1];
    array._head_inputs.leftCols(n) = preceding.GetHeadOutputs().leftCols(n);
    array.ProcessInner(preceding._layer_outputs, _condition_output, n);
  }

  const Eigen::MatrixXf& stack_output = _layer_arrays.back().GetHeadOutputs();
  if (_post_stack_head)
  {
    // With a post-stack head, head_scale applies before the head; without one, it multiplies the
    // stack output directly below.
    _post_stack_head_input.leftCols(n) = _head_scale * stack_output.leftCols(n);
    _post_stack_head->Process(_post_stack_head_input, n);
    const Eigen::MatrixXf& head_output = _post_stack_head->GetOutput();
    // Here _out_channels equals the head's out_channels, as set by output_channels.
    for (int c = 0; c < _out_channels; ++c)
      for (int t = 0; t < n; ++t)
        output[c][t] = static_cast<double>(head_output(c, t));
    return;
  }
  for (int c = 0; c < _out_channels; ++c)
    for (int t = 0; t < n; ++t)
      output[c][t] = static_cast<double>(stack_output(c, t) * _head_scale);
}

std::unique_ptr<nam::DSP> WaveNetConfig::create(std::vector<float> weights, double expected_sample_rate)
{
  // head_params, weights and condition_dsp are moved out, so after this call the config's
  // condition_dsp is null.
  return std::make_unique<WaveNet>(in_channels, layer_array_params, head_scale, with_head, std::move(head_params),
                                   std::move(weights), std::move(condition_dsp), expected_sample_rate);
}
} // namespace nam::wavenet
