#if defined(__x86_64__) || defined(__i386__)

// This file alone is compiled with AVX2/FMA. Eigen is all templates: under its own name its
// instantiations here cannot be merged with the baseline ones the rest of the runtime uses, which
// the linker would otherwise pick from either build.
#define Eigen nam_eigen_avx2
#include <Eigen/Core>

#include "nam/products.h"

#define NAM_PRODUCTS_BUILD avx2
#include "nam/product_kernels.inl"

#endif
