/*
 * Compiles the shared product kernels as the baseline build, under Eigen's own name.
 */
#include <Eigen/Core>

#include "nam/products.h"

#define NAM_PRODUCTS_BUILD baseline
#include "nam/product_kernels.inl"
