#include "nam/cpu_features.h"
#include "nam/wavenet/a2_kernels.h"

namespace nam::wavenet::a2_fast
{
bool kernel_supported(Kernel kernel)
{
  switch (kernel)
  {
  case Kernel::portable:
    return true;
#ifdef NAM_A2_X86_KERNELS
  case Kernel::avx2:
    return cpu_has_avx2_fma();
  case Kernel::avx512:
    // The AVX-512 path keeps the AVX2 head, so it needs both.
    return cpu_has_avx2_fma() && cpu_has_avx512f();
#endif
  default:
    return false;
  }
}

Kernel fastest_kernel(int channels)
{
  if (channels != 8)
    return Kernel::portable;
  for (const Kernel kernel : {Kernel::avx512, Kernel::avx2})
    if (kernel_supported(kernel))
      return kernel;
  return Kernel::portable;
}
} // namespace nam::wavenet::a2_fast
