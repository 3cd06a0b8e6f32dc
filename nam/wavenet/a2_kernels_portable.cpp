#include <Eigen/Dense>

#include "nam/wavenet/a2_kernels.h"

namespace nam::wavenet::a2_fast
{
namespace
{
template <int M>
using Frames = Eigen::Map<Eigen::Matrix<float, M, Eigen::Dynamic>>;
template <int M>
using ConstFrames = Eigen::Map<const Eigen::Matrix<float, M, Eigen::Dynamic>>;
template <int M>
using ConstMatrix = Eigen::Map<const Eigen::Matrix<float, M, M>>;
template <int M>
using ConstVector = Eigen::Map<const Eigen::Matrix<float, M, 1>>;
using ConstSamples = Eigen::Map<const Eigen::RowVectorXf>;
} // namespace

// lazyProduct keeps each product coefficient-based over the fixed inner size: no packing and no
// temporary, so nothing is allocated on the audio thread.
template <int M>
void run_layer_portable(const LayerStep<M>& step)
{
  const int n = step.frames;
  Frames<M> z(step.activation, M, n);
  z.noalias() = ConstVector<M>(step.mixin_weight) * ConstSamples(step.input, n);
  z.colwise() += ConstVector<M>(step.conv_bias);
  for (int k = 0; k < step.kernel_size; ++k)
    z.noalias() += ConstMatrix<M>(step.conv_weight + k * M * M).lazyProduct(ConstFrames<M>(step.taps[k], M, n));

  z = z.cwiseMax(z * 0.01f);
  Frames<M>(step.head_sum, M, n) += z;

  Frames<M> residual(step.residual, M, n);
  residual.noalias() += ConstMatrix<M>(step.layer1x1_weight).lazyProduct(z);
  residual.colwise() += ConstVector<M>(step.layer1x1_bias);
}

template <int M>
void run_head_portable(const HeadStep<M>& step)
{
  const int n = step.frames;
  Eigen::Map<Eigen::RowVectorXf> y(step.output, n);
  y.setConstant(step.bias);
  for (int l = 0; l < kHeadTaps; ++l)
    y.noalias() += ConstVector<M>(step.weight + l * M).transpose().lazyProduct(ConstFrames<M>(step.taps[l], M, n));
  y *= step.scale;
}

template void run_layer_portable<3>(const LayerStep<3>&);
template void run_layer_portable<8>(const LayerStep<8>&);
template void run_head_portable<3>(const HeadStep<3>&);
template void run_head_portable<8>(const HeadStep<8>&);
} // namespace nam::wavenet::a2_fast
