#pragma once

#include <memory>

#include <Eigen/Dense>

#include "nam/activations.h"

namespace nam::gating_activations
{
// Gated layers: the primary activation of the top half of z times the secondary activation of the
// bottom half, one frame at a time through preallocated columns.
class GatingActivation
{
public:
  // Throws std::invalid_argument for fewer than one channel.
  GatingActivation(std::shared_ptr<activations::Activation> primary,
                   std::shared_ptr<activations::Activation> secondary, int num_channels);
  // z has 2 * num_channels rows; its top half receives the result for the first num_frames columns.
  void apply(Eigen::MatrixXf& z, int num_frames);

private:
  std::shared_ptr<activations::Activation> _primary;
  std::shared_ptr<activations::Activation> _secondary;
  int _num_channels;
  Eigen::MatrixXf _primary_column;
  Eigen::MatrixXf _secondary_column;
};

// Blended layers: alpha * primary(top) + (1 - alpha) * top, alpha the secondary of the bottom half.
class BlendingActivation
{
public:
  // Throws std::invalid_argument for fewer than one channel.
  BlendingActivation(std::shared_ptr<activations::Activation> primary,
                     std::shared_ptr<activations::Activation> secondary, int num_channels);
  void apply(Eigen::MatrixXf& z, int num_frames);

private:
  std::shared_ptr<activations::Activation> _primary;
  std::shared_ptr<activations::Activation> _secondary;
  int _num_channels;
  Eigen::MatrixXf _input_column;
  Eigen::MatrixXf _primary_column;
  Eigen::MatrixXf _secondary_column;
};
} // namespace nam::gating_activations
