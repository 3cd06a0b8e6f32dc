#include "nam/products.h"

#include "nam/cpu_features.h"

namespace nam::products
{
namespace
{
using Product = void (*)(const ConstView&, const ConstView&, const View&);

struct Build
{
  bool avx2;
  Product multiply, multiply_add;
};

Build fastest_build()
{
#ifdef NAM_PRODUCTS_AVX2
  if (cpu_has_avx2_fma())
    return {true, avx2::multiply, avx2::multiply_add};
#endif
  return {false, baseline::multiply, baseline::multiply_add};
}

// Chosen on first use, so no static initialiser elsewhere can run a product before the choice.
const Build& chosen()
{
  static const Build build = fastest_build();
  return build;
}
} // namespace

bool uses_avx2()
{
  return chosen().avx2;
}

void multiply(const ConstView& weight, const ConstView& frames, const View& out)
{
  chosen().multiply(weight, frames, out);
}

void multiply_add(const ConstView& weight, const ConstView& frames, const View& out)
{
  chosen().multiply_add(weight, frames, out);
}
} // namespace nam::products
