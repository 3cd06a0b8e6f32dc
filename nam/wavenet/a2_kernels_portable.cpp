/*
 * Runs one WaveNet layer and the head over frame-major buffers with plain C++ and Eigen, for any
 * CPU. run_layer_portable picks plain loops for three channels and Eigen maps over the caller's
 * buffers for other widths; both write the activation, add it into head_sum, then write
 * residual_out from residual_in plus the 1x1 of that activation. The residual pass reads the
 * activation just written, so the two passes keep that order. Only widths 3 and 8 are
 * instantiated.
 */
#include <Eigen/Dense>

#include "nam/wavenet/a2_kernels.h"

namespace nam::wavenet::a2_fast
{
namespace
{
// M rows by n columns in column-major order, so column t is frame t's M contiguous channels, the
// same t * M indexing the hand-written loops use.
template <int M>
using Frames = Eigen::Map<Eigen::Matrix<float, M, Eigen::Dynamic>>;
template <int M>
using ConstFrames = Eigen::Map<const Eigen::Matrix<float, M, Eigen::Dynamic>>;
template <int M>
using ConstMatrix = Eigen::Map<const Eigen::Matrix<float, M, M>>;
template <int M>
using ConstVector = Eigen::Map<const Eigen::Matrix<float, M, 1>>;
using ConstSamples = Eigen::Map<const Eigen::RowVectorXf>;

// Three channels are too narrow for Eigen's packets: plain loops over one frame at a time, which
// the compiler unrolls completely.
void run_layer_by_hand(const LayerStep<3>& step)
{
  constexpr int M = 3;
  for (int t = 0; t < step.frames; ++t)
  {
    float z[M];
    for (int o = 0; o < M; ++o)
      z[o] = step.conv_bias[o] + step.mixin_weight[o] * step.input[t];
    for (int k = 0; k < step.kernel_size; ++k)
    {
      const float* x = step.taps[k] + t * M;
      const float* w = step.conv_weight + k * M * M;
      for (int j = 0; j < M; ++j)
        for (int o = 0; o < M; ++o)
          z[o] += w[j * M + o] * x[j];
    }
    float* a = step.activation + t * M;
    for (int o = 0; o < M; ++o)
    {
      // LeakyReLU with slope 0.01: z = -2 gives -0.02, and z = 0 stays 0.
      a[o] = z[o] >= 0.0f ? z[o] : 0.01f * z[o];
      // Added, not assigned: head_sum collects the activations of every layer that runs over it.
      step.head_sum[t * M + o] += a[o];
    }
    for (int o = 0; o < M; ++o)
    {
      float sum = step.layer1x1_bias[o];
      for (int j = 0; j < M; ++j)
        sum += step.layer1x1_weight[j * M + o] * a[j];
      step.residual_out[t * M + o] = step.residual_in[t * M + o] + sum;
    }
  }
}

// lazyProduct keeps each product coefficient-based over the fixed inner size: no packing and no
// temporary, so nothing is allocated on the audio thread.
template <int M>
void run_layer_with_eigen(const LayerStep<M>& step)
{
  const int n = step.frames;
  // The pre-activation sum is built directly in step.activation, so that buffer's previous
  // contents are overwritten by the next line's plain assignment.
  Frames<M> z(step.activation, M, n);
  z.noalias() = ConstVector<M>(step.mixin_weight) * ConstSamples(step.input, n);
  z.colwise() += ConstVector<M>(step.conv_bias);
  for (int k = 0; k < step.kernel_size; ++k)
    z.noalias() += ConstMatrix<M>(step.conv_weight + k * M * M).lazyProduct(ConstFrames<M>(step.taps[k], M, n));

  // For a slope between 0 and 1 the larger of z and 0.01z is LeakyReLU: z = -3 gives max(-3,
  // -0.03) = -0.03.
  z = z.cwiseMax(z * 0.01f);
  Frames<M>(step.head_sum, M, n) += z;

  Frames<M> residual(step.residual_out, M, n);
  residual.noalias() = ConstFrames<M>(step.residual_in, M, n) + ConstMatrix<M>(step.layer1x1_weight).lazyProduct(z);
  residual.colwise() += ConstVector<M>(step.layer1x1_bias);
}
} // namespace

template <int M>
void run_layer_portable(const LayerStep<M>& step)
{
  // Only the taken branch is instantiated, so run_layer_by_hand, which takes LayerStep<3>, is
  // never compiled for another M.
  if constexpr (M == 3)
    run_layer_by_hand(step);
  else
    run_layer_with_eigen<M>(step);
}

template <int M>
void run_head_portable(const HeadStep<M>& step)
{
  const int n = step.frames;
  // The output starts at the bias, gains each tap's weights dotted with its frames, and is scaled
  // last: (bias + sum) * scale.
  Eigen::Map<Eigen::RowVectorXf> y(step.output, n);
  y.setConstant(step.bias);
  for (int l = 0; l < kHeadTaps; ++l)
    y.noalias() += ConstVector<M>(step.weight + l * M).transpose().lazyProduct(ConstFrames<M>(step.taps[l], M, n));
  y *= step.scale;
}

// Other widths have no definition here and fail at link time.
template void run_layer_portable<3>(const LayerStep<3>&);
template void run_layer_portable<8>(const LayerStep<8>&);
template void run_head_portable<3>(const HeadStep<3>&);
template void run_head_portable<8>(const HeadStep<8>&);
} // namespace nam::wavenet::a2_fast
