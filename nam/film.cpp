/*
 * Modulates an input block feature by feature from a condition. A pointwise convolution maps the
 * condition to scale rows and, with shift, as many shift rows below them. Process multiplies the
 * input by the scales and adds the shifts into _output. Process_ copies that result back into the
 * input.
 */
#include "nam/film.h"

#include "nam/block_checks.h"

namespace nam
{
void FiLM::SetMaxBufferSize(int max_buffer_size)
{
  _cond_to_scale_shift.SetMaxBufferSize(max_buffer_size);
  const int rows = _cond_to_scale_shift.get_out_channels();
  // With shift the convolution's rows split in half: 16 give 8 output rows.
  _output.resize(_do_shift ? rows / 2 : rows, max_buffer_size);
}

void FiLM::Process(const Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>& input,
                   const Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>& condition, int num_frames)
{
  // The convolution checks the condition and the frame count; the input's height is checked here.
  _cond_to_scale_shift.process_(condition, num_frames);
  check_block("FiLM", input.rows(), _output.rows(), input.cols(), num_frames, static_cast<int>(_output.cols()));
  const long rows = _output.rows();
  const auto& scale_shift = _cond_to_scale_shift.GetOutput();
  auto out = _output.leftCols(num_frames).array();
  out = input.leftCols(num_frames).array() * scale_shift.topLeftCorner(rows, num_frames).array();
  if (_do_shift)
    out += scale_shift.block(rows, 0, rows, num_frames).array();
}

void FiLM::Process_(Eigen::Ref<Eigen::MatrixXf, 0, Eigen::OuterStride<>> input,
                    const Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>& condition, int num_frames)
{
  Process(input, condition, num_frames);
  input.leftCols(num_frames) = _output.leftCols(num_frames);
}
} // namespace nam
