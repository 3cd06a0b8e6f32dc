#include "tools/model_generator/boost_model_builder.h"

#include <stdexcept>

namespace modelgen
{
namespace
{
// LeakyReLU(z) - LeakyReLU(-z) = (1 + slope) z.
constexpr double kPairGain = 1.0 + static_cast<double>(0.01f);

struct Slot
{
  int layer;
  int channel;
};

// Slots of the given channels in channel-major order, without the linear pair's.
std::vector<Slot> freeSlots(int firstChannel, int lastChannel, int pairChannel)
{
  std::vector<Slot> slots;
  for (int c = firstChannel; c <= lastChannel; ++c)
    for (int l = 0; l < kFixedShapeLayers; ++l)
      if (!(c == pairChannel && l == 0))
        slots.push_back({l, c});
  return slots;
}

// coefficient * LeakyReLU(opening * (u - position)) on a head channel of sign `headSign`, as
// head_sign * LeakyReLU(mixin * u + bias) (LeakyReLU is positively homogeneous).
void placeHinge(FixedShapeModel& model, const Slot& slot, const HingeFit::Hinge& hinge, double opening,
                double headSign)
{
  const double magnitude = hinge.coefficient * headSign;
  if (magnitude < 0.0)
    throw std::runtime_error("hinge coefficient has the wrong sign for its channel");
  FixedShapeLayer& layer = model.layers[slot.layer];
  layer.mixin[slot.channel] = static_cast<float>(magnitude * opening);
  layer.convBias[slot.channel] = static_cast<float>(-magnitude * opening * hinge.position);
}
} // namespace

FixedShapeModel buildBoostModel(const HingeFit& fit, const BoostChain& chain, const ChannelSplit& split)
{
  const int m = split.channels;
  const int lastPositive = split.positiveChannels - 1;
  if (static_cast<int>(fit.below.size()) != split.hingesBelow()
      || static_cast<int>(fit.above.size()) != split.hingesAbove())
    throw std::runtime_error("hinge count does not match the channel split");

  FixedShapeModel model = FixedShapeModel::zeros(m);
  const std::vector<Slot> positiveSlots = freeSlots(0, lastPositive, 0);
  const std::vector<Slot> negativeSlots = freeSlots(lastPositive + 1, m - 1, m - 1);
  for (size_t j = 0; j < fit.below.size(); ++j)
    placeHinge(model, positiveSlots[j], fit.below[j], -1.0, 1.0);
  for (size_t j = 0; j < fit.above.size(); ++j)
    placeHinge(model, negativeSlots[j], fit.above[j], 1.0, -1.0);

  const float pair = static_cast<float>(fit.linear / kPairGain);
  model.layers[0].mixin[0] = pair;
  model.layers[0].mixin[m - 1] = -pair;

  for (int c = 0; c < m; ++c)
  {
    const double headSign = c <= lastPositive ? 1.0 : -1.0;
    for (int tap = 0; tap < kFixedHeadTaps; ++tap)
      model.head[c * kFixedHeadTaps + tap] =
        static_cast<float>(headSign * chain.toneTaps()[kFixedHeadTaps - 1 - tap]);
  }
  model.headBias = static_cast<float>(fit.constant);
  model.headScale = static_cast<float>(chain.outputScale());
  return model;
}
} // namespace modelgen
