#pragma once

#include <memory>
#include <vector>

#include <Eigen/Dense>

#include "nam/activations.h"
#include "nam/conv1d.h"
#include "nam/wavenet/config.h"

namespace nam::wavenet::detail
{
// The optional post-stack head: activation then convolution, once per kernel size.
class Head
{
public:
  // Throws std::runtime_error for an empty or non-positive kernel size list or an activation
  // the runtime does not make.
  explicit Head(const HeadParams& params);

  void SetMaxBufferSize(int max_buffer_size);
  long weight_count() const;
  void set_weights_(std::vector<float>::iterator& weights);
  // Sum over the convolutions of (kernel size - 1).
  int receptive_field() const;
  // Activates input in place (in_channels rows) and runs the convolutions; the result is
  // GetOutput(), out_channels rows.
  void Process(Eigen::MatrixXf& input, int num_frames);
  const Eigen::MatrixXf& GetOutput() const { return _convs.back().GetOutput(); }

  std::vector<Conv1D> _convs;
  std::vector<std::shared_ptr<activations::Activation>> _activations;
  int _in_channels;
  int _out_channels;
};
} // namespace nam::wavenet::detail
