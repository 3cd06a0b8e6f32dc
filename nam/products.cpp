#include "nam/products.h"

#include "nam/cpu_features.h"

namespace nam::products
{
namespace
{
const bool kAvx2 = cpu_has_avx2_fma();
}

bool uses_avx2()
{
#ifdef NAM_PRODUCTS_AVX2
  return kAvx2;
#else
  return false;
#endif
}

void multiply(const ConstView& weight, const ConstView& frames, const View& out)
{
#ifdef NAM_PRODUCTS_AVX2
  if (kAvx2)
    return avx2::multiply(weight, frames, out);
#endif
  baseline::multiply(weight, frames, out);
}

void multiply_add(const ConstView& weight, const ConstView& frames, const View& out)
{
#ifdef NAM_PRODUCTS_AVX2
  if (kAvx2)
    return avx2::multiply_add(weight, frames, out);
#endif
  baseline::multiply_add(weight, frames, out);
}
} // namespace nam::products
