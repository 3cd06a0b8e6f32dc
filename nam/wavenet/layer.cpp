/*
 * Builds a dilated residual layer, and a stack of such layers, from their parameters and runs a
 * block of frames through them. A Layer's constructor validates shapes and creates only the
 * optional parts its parameters switch on, and SetMaxBufferSize must size its buffers before
 * Process. weight_count and set_weights_ walk the same parts, so the weights must be laid out in
 * set_weights_ order: convolution, input mixin, layer 1x1, head 1x1, then the active FiLMs.
 * LayerArray rechannels its input, feeds each layer the previous layer's residual output, and sums
 * the layers' head outputs into _head_inputs ahead of its head convolution.
 */
#include "nam/wavenet/layer.h"

#include <stdexcept>
#include <string>

#include "nam/limits.h"

namespace nam::wavenet::detail
{
namespace
{
int conv_width(const LayerParams& params)
{
  // Gated and blended modes take limits::doubled of the bottleneck instead. Example: bottleneck 8
  // gives 16 rows for the convolution, the mixin and z.
  return params.gating_mode == GatingMode::NONE ? params.bottleneck : limits::doubled("bottleneck", params.bottleneck);
}

Conv1D make_conv(const LayerParams& params)
{
  // A convolution without taps has no input channels, so it could not take the layer's input.
  if (params.kernel_size < 1)
    throw std::invalid_argument("Layer: kernel_size (" + std::to_string(params.kernel_size) + ") must be >= 1");
  Conv1D conv;
  // Maps channels input rows to conv_width rows with bias, using the layer's dilation and input
  // grouping.
  conv.set_size_(params.channels, conv_width(params), params.kernel_size, true, params.dilation, params.groups_input);
  return conv;
}

// PReLU keeps one slope per channel. A shorter list has no slope for some channels (the activation
// would reuse the list cyclically), so such a layer is refused; a single slope serves every channel.
std::shared_ptr<activations::Activation> activation_for(const activations::ActivationConfig& config, int channels)
{
  auto activation = activations::Activation::get_activation(config);
  if (!activation)
    throw std::invalid_argument("unsupported activation type " + std::to_string(static_cast<int>(config.type)));
  if (const auto* prelu = dynamic_cast<const activations::ActivationPReLU*>(activation.get()))
  {
    const auto slopes = static_cast<int>(prelu->negative_slopes.size());
    // Example: with 16 channels, 4 slopes are refused, while 1 slope or 16 or more are accepted.
    if (slopes != 1 && slopes < channels)
      throw std::invalid_argument("PReLU activation has " + std::to_string(slopes) + " negative slopes for "
                                  + std::to_string(channels) + " channels");
  }
  return activation;
}

std::unique_ptr<FiLM> make_film(const _FiLMParams& site, int condition_size, int width)
{
  if (!site.active)
    return nullptr;
  // Inactive sites stay null; every later step tests the pointer rather than the flag.
  return std::make_unique<FiLM>(condition_size, width, site.shift, site.groups);
}
} // namespace

// The PReLU check uses bottleneck channels. _head_reads_z is true only when there is no gating and
// no head 1x1; then z already has exactly bottleneck rows and serves as the head contribution
// without a copy.
Layer::Layer(const LayerParams& params)
: _conv(make_conv(params))
, _input_mixin(params.condition_size, conv_width(params), false, params.groups_input_mixin)
, _activation(activation_for(params.activation_config, params.bottleneck))
, _gating_mode(params.gating_mode)
, _bottleneck(params.bottleneck)
, _head_reads_z(params.gating_mode == GatingMode::NONE && !params.head1x1_params.active)
{
  const int b = params.bottleneck;
  // With a layer 1x1, the activation output is mapped from bottleneck back to channels rows for
  // the residual sum.
  if (params.layer1x1_params.active)
    _layer1x1 = std::make_unique<Conv1x1>(b, params.channels, true, params.layer1x1_params.groups);
  else
  {
    // Example: bottleneck 8 with channels 16 and no layer 1x1 throws here.
    if (b != params.channels)
      throw std::invalid_argument("When layer1x1.active is false, bottleneck (" + std::to_string(b)
                                  + ") must equal channels (" + std::to_string(params.channels) + ")");
    if (params.layer1x1_post_film_params.active)
      throw std::invalid_argument("layer1x1_post_film cannot be active when layer1x1 is not active");
  }
  if (params.head1x1_params.active)
    _head1x1 = std::make_unique<Conv1x1>(b, params.head1x1_params.out_channels, true, params.head1x1_params.groups);
  else if (params.head1x1_post_film_params.active)
    throw std::invalid_argument("Do not use post-head 1x1 FiLM if there is no head 1x1");

  // Both gating wrappers share _activation and take a second activation from
  // secondary_activation_config, which is checked against bottleneck channels.
  if (_gating_mode == GatingMode::GATED)
    _gating_activation = std::make_unique<gating_activations::GatingActivation>(
      _activation, activation_for(params.secondary_activation_config, b), b);
  else if (_gating_mode == GatingMode::BLENDED)
    _blending_activation = std::make_unique<gating_activations::BlendingActivation>(
      _activation, activation_for(params.secondary_activation_config, b), b);

  const int cond = params.condition_size;
  const int width = conv_width(params);
  // Each FiLM width matches the rows of the signal it modulates: the layer input, the convolution
  // and mixin outputs, the condition, z, the activation output, and the two 1x1 outputs.
  _conv_pre_film = make_film(params.conv_pre_film_params, cond, params.channels);
  _conv_post_film = make_film(params.conv_post_film_params, cond, width);
  _input_mixin_pre_film = make_film(params.input_mixin_pre_film_params, cond, cond);
  _input_mixin_post_film = make_film(params.input_mixin_post_film_params, cond, width);
  _activation_pre_film = make_film(params.activation_pre_film_params, cond, width);
  _activation_post_film = make_film(params.activation_post_film_params, cond, b);
  _layer1x1_post_film = make_film(params.layer1x1_post_film_params, cond, params.channels);
  // out_channels matters here only when the head 1x1 exists, because an active post-head FiLM
  // without one already threw.
  _head1x1_post_film = make_film(params.head1x1_post_film_params, cond, params.head1x1_params.out_channels);
}

// This fixed order is the order in which FiLM weights are consumed, so changing it changes the
// expected weight layout.
std::vector<FiLM*> Layer::present_films() const
{
  std::vector<FiLM*> films;
  for (const auto* film : {&_conv_pre_film, &_conv_post_film, &_input_mixin_pre_film, &_input_mixin_post_film,
                           &_activation_pre_film, &_activation_post_film, &_layer1x1_post_film, &_head1x1_post_film})
    if (*film)
      films.push_back(film->get());
  return films;
}

void Layer::SetMaxBufferSize(int max_buffer_size)
{
  // z has the same width as the mixin output and the convolution output, so the mixin's row count
  // sizes it.
  const int width = static_cast<int>(_input_mixin.get_out_channels());
  _conv.SetMaxBufferSize(max_buffer_size);
  _input_mixin.SetMaxBufferSize(max_buffer_size);
  _z.resize(width, max_buffer_size);
  if (_layer1x1)
    _layer1x1->SetMaxBufferSize(max_buffer_size);
  _output_next_layer.resize(_conv.get_in_channels(), max_buffer_size);
  // Zero-filled at sizing. When _head_reads_z holds, GetHeadOutput returns _z instead and Process
  // never writes this buffer.
  _output_head = Eigen::MatrixXf::Zero(_head1x1 ? _head1x1->get_out_channels() : _bottleneck, max_buffer_size);
  if (_head1x1)
    _head1x1->SetMaxBufferSize(max_buffer_size);
  for (FiLM* film : present_films())
    film->SetMaxBufferSize(max_buffer_size);
}

long Layer::weight_count() const
{
  long count = _conv.weight_count() + _input_mixin.weight_count();
  if (_layer1x1)
    count += _layer1x1->weight_count();
  if (_head1x1)
    count += _head1x1->weight_count();
  for (const FiLM* film : present_films())
    count += film->weight_count();
  return count;
}

void Layer::set_weights_(std::vector<float>::iterator& weights)
{
  _conv.set_weights_(weights);
  _input_mixin.set_weights_(weights);
  if (_layer1x1)
    _layer1x1->set_weights_(weights);
  if (_head1x1)
    _head1x1->set_weights_(weights);
  for (FiLM* film : present_films())
    film->set_weights_(weights);
}

void Layer::Process(const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, int num_frames)
{
  const int n = num_frames;
  // A pre-FiLM writes into its own buffer, which then feeds the stage. Post-FiLMs use Process_ to
  // modify a stage's output in place.
  if (_conv_pre_film)
  {
    _conv_pre_film->Process(input, condition, n);
    _conv.Process(_conv_pre_film->GetOutput(), n);
  }
  else
    _conv.Process(input, n);
  if (_conv_post_film)
    _conv_post_film->Process_(_conv.GetOutput(), condition, n);

  if (_input_mixin_pre_film)
  {
    // The condition modulates itself before entering the mixin.
    _input_mixin_pre_film->Process(condition, condition, n);
    _input_mixin.process_(_input_mixin_pre_film->GetOutput(), n);
  }
  else
    _input_mixin.process_(condition, n);
  if (_input_mixin_post_film)
    _input_mixin_post_film->Process_(_input_mixin.GetOutput(), condition, n);

  // The first n columns of z become the convolution output plus the mixin output.
  _z.leftCols(n).noalias() = _conv.GetOutput().leftCols(n) + _input_mixin.GetOutput().leftCols(n);
  if (_activation_pre_film)
    _activation_pre_film->Process_(_z, condition, n);

  switch (_gating_mode)
  {
  case GatingMode::NONE: _activation->apply(_z.leftCols(n)); break;
  case GatingMode::GATED: _gating_activation->apply(_z, n); break;
  case GatingMode::BLENDED: _blending_activation->apply(_z, n); break;
  }
  // The activation output a: all of z without gating, its top half otherwise.
  auto a = _z.topRows(_bottleneck);
  if (_activation_post_film)
    _activation_post_film->Process_(a, condition, n);

  // Both 1x1s read a after any activation post-FiLM has been applied.
  if (_layer1x1)
  {
    _layer1x1->process_(a, n);
    if (_layer1x1_post_film)
      _layer1x1_post_film->Process_(_layer1x1->GetOutput(), condition, n);
  }

  // Head contribution: the head 1x1 output when it exists. Otherwise, when gating makes z taller
  // than a, a is copied out into _output_head. Otherwise nothing is copied, because GetHeadOutput
  // returns z directly.
  if (_head1x1)
  {
    _head1x1->process_(a, n);
    if (_head1x1_post_film)
      _head1x1_post_film->Process_(_head1x1->GetOutput(), condition, n);
    _output_head.leftCols(n) = _head1x1->GetOutput().leftCols(n);
  }
  else if (!_head_reads_z)
    _output_head.leftCols(n) = a.leftCols(n);

  // Residual path: the next layer gets input plus the layer 1x1 output, or the unchanged input
  // when there is no layer 1x1.
  if (_layer1x1)
    _output_next_layer.leftCols(n).noalias() = input.leftCols(n) + _layer1x1->GetOutput().leftCols(n);
  else
    _output_next_layer.leftCols(n) = input.leftCols(n);
}

// Head inputs have the head 1x1's out_channels rows when that 1x1 is active, and bottleneck rows
// otherwise.
LayerArray::LayerArray(const LayerArrayParams& params)
: _rechannel(params.input_size, params.channels, false, 1)
, _head_input_channels(params.head1x1_params.active ? params.head1x1_params.out_channels : params.bottleneck)
{
  // Maps the summed head inputs to head_size rows with head_kernel_size taps, dilation 1, and bias
  // if head_bias is set.
  _head_rechannel.set_size_(_head_input_channels, params.head_size, params.head_kernel_size, params.head_bias, 1, 1);
  // One layer per dilation; LayerParams takes entry i of each per-layer list.
  _layers.reserve(params.dilations.size());
  for (std::size_t i = 0; i < params.dilations.size(); ++i)
    _layers.emplace_back(LayerParams(params, i));
}

void LayerArray::SetMaxBufferSize(int max_buffer_size)
{
  _rechannel.SetMaxBufferSize(max_buffer_size);
  _head_rechannel.SetMaxBufferSize(max_buffer_size);
  for (Layer& layer : _layers)
    layer.SetMaxBufferSize(max_buffer_size);
  _layer_outputs.resize(_rechannel.get_out_channels(), max_buffer_size);
  _head_inputs.resize(_head_input_channels, max_buffer_size);
}

long LayerArray::weight_count() const
{
  long count = _rechannel.weight_count() + _head_rechannel.weight_count();
  for (const Layer& layer : _layers)
    count += layer.weight_count();
  return count;
}

void LayerArray::set_weights_(std::vector<float>::iterator& weights)
{
  // Weights are read as rechannel, then the layers in order, then the head rechannel.
  _rechannel.set_weights_(weights);
  for (Layer& layer : _layers)
    layer.set_weights_(weights);
  _head_rechannel.set_weights_(weights);
}

long LayerArray::receptive_field() const
{
  long span = 0;
  for (const Layer& layer : _layers)
    span += static_cast<long>(layer._conv.get_kernel_size() - 1) * layer._conv.get_dilation();
  return span;
}

void LayerArray::ProcessInner(const Eigen::MatrixXf& layer_inputs, const Eigen::MatrixXf& condition, int num_frames)
{
  const int n = num_frames;
  _rechannel.process_(layer_inputs, n);
  const Eigen::MatrixXf* input = &_rechannel.GetOutput();
  for (Layer& layer : _layers)
  {
    layer.Process(*input, condition, n);
    // Adds onto whatever the caller stored in _head_inputs; nothing in this method clears it.
    _head_inputs.leftCols(n) += layer.GetHeadOutput().leftCols(n);
    input = &layer.GetOutputNextLayer();
  }
  // The last layer's residual output becomes this array's output, which the next array reads.
  _layer_outputs.leftCols(n) = input->leftCols(n);
  _head_rechannel.Process(_head_inputs, n);
}
} // namespace nam::wavenet::detail
