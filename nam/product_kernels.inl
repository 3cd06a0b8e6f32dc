// The body of one build of the products; the including file names the namespace and has
// included <Eigen/Core> (under whatever name it gives Eigen's namespace).
namespace nam::products::NAM_PRODUCTS_BUILD
{
namespace
{
using ConstMap = Eigen::Map<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>;
using Map = Eigen::Map<Eigen::MatrixXf, 0, Eigen::OuterStride<>>;

ConstMap map(const ConstView& v)
{
  return ConstMap(v.data, v.rows, v.cols, Eigen::OuterStride<>(v.stride));
}

Map map(const View& v)
{
  return Map(v.data, v.rows, v.cols, Eigen::OuterStride<>(v.stride));
}
} // namespace

void multiply(const ConstView& weight, const ConstView& frames, const View& out)
{
  map(out).noalias() = map(weight) * map(frames);
}

void multiply_add(const ConstView& weight, const ConstView& frames, const View& out)
{
  map(out).noalias() += map(weight) * map(frames);
}
} // namespace nam::products::NAM_PRODUCTS_BUILD
