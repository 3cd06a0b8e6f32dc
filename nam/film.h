#pragma once

#include <Eigen/Dense>

#include "nam/conv1x1.h"
#include "nam/limits.h"

namespace nam
{
// Feature-wise linear modulation: a pointwise convolution of the condition gives, per frame, a
// scale for every row of the modulated block and, with shift, an offset added after the scale.
class FiLM
{
public:
  // The convolution maps condition_dim rows to input_dim scales (then input_dim shifts), with bias.
  FiLM(int condition_dim, int input_dim, bool shift, int groups)
  : _cond_to_scale_shift(condition_dim, shift ? limits::doubled("FiLM input_dim", input_dim) : input_dim, true, groups)
  , _do_shift(shift)
  {
  }

  void set_weights_(std::vector<float>::iterator& weights) { _cond_to_scale_shift.set_weights_(weights); }
  long weight_count() const { return _cond_to_scale_shift.weight_count(); }
  void SetMaxBufferSize(int max_buffer_size);

  // Writes the modulated block to GetOutput(); input is left unchanged.
  void Process(const Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>& input,
               const Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>& condition, int num_frames);
  // Modulates input itself. The result is formed in GetOutput() first, so nothing aliases.
  void Process_(Eigen::Ref<Eigen::MatrixXf, 0, Eigen::OuterStride<>> input,
                const Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>& condition, int num_frames);

  const Eigen::MatrixXf& GetOutput() const { return _output; }

private:
  Conv1x1 _cond_to_scale_shift;
  Eigen::MatrixXf _output;
  bool _do_shift;
};
} // namespace nam
