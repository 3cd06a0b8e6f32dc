#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

namespace nam
{
namespace activations
{
enum class ActivationType : std::int32_t
{
  Tanh = 0,
  Hardtanh = 1,
  Fasttanh = 2,
  ReLU = 3,
  LeakyReLU = 4,
  PReLU = 5,
  Sigmoid = 6,
  SiLU = 7,
  Hardswish = 8,
  LeakyHardtanh = 9,
  Softsign = 10,
};

// An activation as a model file names it: a bare name, or an object with a "type" and parameters.
struct ActivationConfig
{
  ActivationType type;
  std::optional<float> negative_slope;
  std::optional<std::vector<float>> negative_slopes;
  std::optional<float> min_val;
  std::optional<float> max_val;
  std::optional<float> min_slope;
  std::optional<float> max_slope;

  static ActivationConfig from_json(const nlohmann::json& j);
};

// An element-wise function applied in place. Objects hold only constants, so one object may be
// shared by many layers and threads.
class Activation
{
public:
  virtual ~Activation() = default;
  virtual void apply(Eigen::MatrixXf& matrix) { apply(matrix.data(), matrix.rows() * matrix.cols()); }
  // Both block forms treat the block as rows * cols consecutive values from its first one: exact for
  // blocks of whole columns, which is all any caller passes.
  virtual void apply(Eigen::Block<Eigen::MatrixXf, -1, -1, false> block)
  {
    apply(block.data(), block.rows() * block.cols());
  }
  virtual void apply(Eigen::Block<Eigen::MatrixXf, -1, -1, true> block)
  {
    apply(block.data(), block.rows() * block.cols());
  }
  virtual void apply(float* data, long size) = 0;

  // Parameterless kinds and the default-parameter LeakyReLU come from the shared table; every
  // other configuration gets an object of its own.
  static std::shared_ptr<Activation> get_activation(const ActivationConfig& config);

  static std::unordered_map<std::string, std::shared_ptr<Activation>> _activations;
};

class ActivationTanh : public Activation
{
public:
  using Activation::apply;
  void apply(float* data, long size) override;
};

class ActivationHardTanh : public Activation
{
public:
  using Activation::apply;
  void apply(float* data, long size) override;
};

class ActivationFastTanh : public Activation
{
public:
  using Activation::apply;
  void apply(float* data, long size) override;
};

class ActivationReLU : public Activation
{
public:
  using Activation::apply;
  void apply(float* data, long size) override;
};

class ActivationLeakyReLU : public Activation
{
public:
  explicit ActivationLeakyReLU(float slope) : negative_slope(slope) {}
  using Activation::apply;
  void apply(float* data, long size) override;

  const float negative_slope;
};

class ActivationPReLU : public Activation
{
public:
  // Throws std::runtime_error for an empty list: no slope would exist for any value.
  explicit ActivationPReLU(std::vector<float> slopes);
  using Activation::apply;
  // One slope per row. Rows beyond the list reuse it cyclically, as the flat form does; layers
  // reject such shapes when they are built.
  void apply(Eigen::MatrixXf& matrix) override;
  // Value i uses slope i mod the number of slopes.
  void apply(float* data, long size) override;

  const std::vector<float> negative_slopes;
};

class ActivationSigmoid : public Activation
{
public:
  using Activation::apply;
  void apply(float* data, long size) override;
};

class ActivationSwish : public Activation
{
public:
  using Activation::apply;
  void apply(float* data, long size) override;
};

class ActivationHardSwish : public Activation
{
public:
  using Activation::apply;
  void apply(float* data, long size) override;
};

class ActivationLeakyHardTanh : public Activation
{
public:
  constexpr ActivationLeakyHardTanh(float min_val_, float max_val_, float min_slope_, float max_slope_)
  : min_val(min_val_)
  , max_val(max_val_)
  , min_slope(min_slope_)
  , max_slope(max_slope_)
  {
  }
  using Activation::apply;
  void apply(float* data, long size) override;

  const float min_val;
  const float max_val;
  const float min_slope;
  const float max_slope;
};

class ActivationSoftsign : public Activation
{
public:
  using Activation::apply;
  void apply(float* data, long size) override;
};
} // namespace activations
} // namespace nam
