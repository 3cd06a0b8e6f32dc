/*
 * Applies two-input activations in place to a matrix whose top num_channels rows carry the signal
 * and whose next num_channels rows carry the gate, one frame at a time. Each constructor refuses
 * fewer than one channel and sizes its scratch columns once, so copying a same-sized block into
 * them in apply does not reallocate. Only the top half is overwritten; the bottom half keeps its
 * raw values.
 */
#include "nam/gating_activations.h"

#include <stdexcept>
#include <utility>

namespace nam::gating_activations
{
GatingActivation::GatingActivation(std::shared_ptr<activations::Activation> primary,
                                   std::shared_ptr<activations::Activation> secondary, int num_channels)
: _primary(std::move(primary))
, _secondary(std::move(secondary))
, _num_channels(num_channels)
{
  if (_num_channels < 1)
    throw std::invalid_argument("GatingActivation: number of input channels must be positive");
  _primary_column.resize(_num_channels, 1);
  _secondary_column.resize(_num_channels, 1);
}

void GatingActivation::apply(Eigen::MatrixXf& z, int num_frames)
{
  for (int t = 0; t < num_frames; ++t)
  {
    // The primary activation works on a copy, so the top half changes only once the product is
    // formed.
    _primary_column = z.block(0, t, _num_channels, 1);
    _primary->apply(_primary_column);
    _secondary_column = z.block(_num_channels, t, _num_channels, 1);
    _secondary->apply(_secondary_column);
    z.block(0, t, _num_channels, 1) = _primary_column.cwiseProduct(_secondary_column);
  }
}

// A blend of no channels is refused like a gated one: it is a configuration error, not a model.
BlendingActivation::BlendingActivation(std::shared_ptr<activations::Activation> primary,
                                       std::shared_ptr<activations::Activation> secondary, int num_channels)
: _primary(std::move(primary))
, _secondary(std::move(secondary))
, _num_channels(num_channels)
{
  if (_num_channels < 1)
    throw std::invalid_argument("BlendingActivation: number of input channels must be positive");
  _input_column.resize(_num_channels, 1);
  _primary_column.resize(_num_channels, 1);
  _secondary_column.resize(_num_channels, 1);
}

void BlendingActivation::apply(Eigen::MatrixXf& z, int num_frames)
{
  for (int t = 0; t < num_frames; ++t)
  {
    // The raw column is kept apart because the blend mixes it back in: gate 0.25, primary 2 and
    // input 1 give 0.25 * 2 + 0.75 * 1 = 1.25.
    _input_column = z.block(0, t, _num_channels, 1);
    _primary_column = _input_column;
    _primary->apply(_primary_column);
    _secondary_column = z.block(_num_channels, t, _num_channels, 1);
    _secondary->apply(_secondary_column);
    z.block(0, t, _num_channels, 1).array() =
      _secondary_column.array() * _primary_column.array() + (1.0f - _secondary_column.array()) * _input_column.array();
  }
}
} // namespace nam::gating_activations
