#pragma once

#include <array>
#include <vector>

namespace modelgen
{
// The boost sound every model file realises, at 48 kHz: drive, an asymmetric soft clipper, a
// 16-tap tone low-pass and a fixed output scale. This is the reference the weights are fitted
// to and the tests compare the models against.
class BoostChain
{
public:
  static constexpr int kToneTaps = 16;
  // Ceiling of the clipper's negative side (the positive side saturates at 1).
  static constexpr double kNegativeCeiling = 1.4;
  // Drive at gain 10.0; it rises linearly in dB from 0 dB at gain 1.0.
  static constexpr double kMaxDriveDb = 30.0;
  // -3 dB point of the tone low-pass.
  static constexpr double kToneCornerHz = 7000.0;
  static constexpr double kSampleRate = 48000.0;
  // Loudest possible output peak, whatever the input and the setting.
  static constexpr double kPeakCeilingDb = -1.0;

  explicit BoostChain(double gain);

  double gain() const { return _gain; }
  double drive() const { return _drive; }
  // Tap n multiplies the clipper output n samples back.
  const std::array<double, kToneTaps>& toneTaps() const { return _tone; }
  double outputScale() const { return _output_scale; }

  // tanh above zero; below zero a tanh stretched to kNegativeCeiling, which is softer and adds
  // even harmonics. Both sides have slope 1 and no curvature at 0.
  static double clip(double x);
  static double clipCurvature(double x);

  // The clipper as a function of the chain's input sample, drive included.
  double shaper(double u) const { return clip(_drive * u); }
  double shaperCurvature(double u) const { return _drive * _drive * clipCurvature(_drive * u); }

  // Runs the whole chain from silence.
  std::vector<double> process(const std::vector<double>& input) const;

private:
  double _gain;
  double _drive;
  std::array<double, kToneTaps> _tone;
  double _output_scale;
};
} // namespace modelgen
