#pragma once

// Dense matrix products over a block of frames: the general layers' hot spot. The products are
// built twice, for baseline x86-64 and for AVX2/FMA, and the second runs where the CPU has it.
namespace nam::products
{
// Column-major: rows x cols, `stride` floats from one column to the next.
struct ConstView
{
  const float* data;
  long rows, cols, stride;
};

struct View
{
  float* data;
  long rows, cols, stride;
};

// Views of Eigen's column-major matrices and blocks of columns.
template <typename Matrix>
ConstView const_view(const Matrix& m)
{
  return {m.data(), static_cast<long>(m.rows()), static_cast<long>(m.cols()), static_cast<long>(m.outerStride())};
}

template <typename Matrix>
View view(Matrix&& m)
{
  return {m.data(), static_cast<long>(m.rows()), static_cast<long>(m.cols()), static_cast<long>(m.outerStride())};
}

// out = weight * frames and out += weight * frames; out must not overlap the operands.
void multiply(const ConstView& weight, const ConstView& frames, const View& out);
void multiply_add(const ConstView& weight, const ConstView& frames, const View& out);

// Whether the products above run the AVX2/FMA build on this CPU.
bool uses_avx2();

namespace baseline
{
void multiply(const ConstView& weight, const ConstView& frames, const View& out);
void multiply_add(const ConstView& weight, const ConstView& frames, const View& out);
} // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
#define NAM_PRODUCTS_AVX2 1
// Call only where the CPU has AVX2 and FMA.
namespace avx2
{
void multiply(const ConstView& weight, const ConstView& frames, const View& out);
void multiply_add(const ConstView& weight, const ConstView& frames, const View& out);
} // namespace avx2
#endif
} // namespace nam::products
