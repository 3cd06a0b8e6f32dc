#pragma once

#include <array>
#include <functional>
#include <vector>

#include "tools/model_generator/factored_high_pass.h"

namespace modelgen
{
// The boost circuit every model file realises, at 48 kHz:
//   input coupling high-pass -> pre-emphasis -> drive -> asymmetric soft clipper -> tone low-pass
//   -> output coupling high-pass -> output scale.
// This is the reference the weights are built from and the tests compare the models against.
// Every linear stage is a filter the fixed-shape WaveNet holds exactly.
class BoostChain
{
public:
  static constexpr double kSampleRate = 48000.0;
  // Input coupling: first-order RC at this corner (DC and sub-sonics never reach the clipper).
  static constexpr double kInputCouplingHz = 20.0;
  // Output coupling: second-order Butterworth at this corner (the clipper's offset is removed).
  static constexpr double kOutputCouplingHz = 30.0;
  // Pre-emphasis x + b (x - L x), L two box averages (6 taps, then 6 taps three samples apart):
  // unity at DC, rising towards 1 + 2b in the treble, so highs clip first.
  static constexpr int kEmphasisTaps = 6;
  static constexpr double kEmphasis = 1.2;
  // Drive at gain 1.0, and its rise in dB up to gain 10.0 (linear in dB with the gain).
  static constexpr double kBaseDrive = 4.3;
  static constexpr double kDriveRiseDb = 6.0;
  // Ceiling of the clipper's negative side (the positive side saturates at 1).
  static constexpr double kNegativeCeiling = 1.25;
  // Tone: three equal one-pole low-passes, -3 dB together at this corner, first 16 taps.
  static constexpr int kToneTaps = 16;
  static constexpr int kTonePoles = 3;
  static constexpr double kToneCornerHz = 5000.0;
  // Output scale at gain 1.0, and its rise in dB up to gain 10.0 (the clipper saturates, so the
  // top steps get their extra level here).
  static constexpr double kOutputScale = 0.65;
  static constexpr double kOutputRiseDb = 3.5;

  explicit BoostChain(double gain);

  double gain() const { return _gain; }
  double drive() const { return _drive; }
  double driveDb() const;
  const FactoredHighPass& inputCoupling() const { return *_input_coupling; }
  const FactoredHighPass& outputCoupling() const { return *_output_coupling; }
  // The box average used by both stages of the pre-emphasis low-pass (tap j: j * spacing back).
  static const std::array<double, kEmphasisTaps>& emphasisBox();
  // Tap n multiplies the clipper output n samples back.
  const std::array<double, kToneTaps>& toneTaps() const { return _tone; }
  double outputScale() const { return _output_scale; }

  // tanh above zero; below zero a tanh stretched to kNegativeCeiling, which is softer and adds
  // even harmonics. Both sides have slope 1 and no curvature at 0.
  static double clip(double x);
  static double clipCurvature(double x);

  // The clipper as a function of its (pre-emphasised) input, drive included.
  double shaper(double w) const { return clip(_drive * w); }
  double shaperCurvature(double w) const { return _drive * _drive * clipCurvature(_drive * w); }

  // The filters before the clipper: input coupling, then pre-emphasis.
  std::vector<double> preFilter(const std::vector<double>& input) const;
  // Runs the whole chain from silence.
  std::vector<double> process(const std::vector<double>& input) const;
  // The same with another function standing for the shaper (a model's fit of it).
  std::vector<double> processWith(const std::vector<double>& input, const std::function<double(double)>& shaper) const;

private:
  double _gain;
  double _drive;
  const FactoredHighPass* _input_coupling;
  const FactoredHighPass* _output_coupling;
  std::array<double, kToneTaps> _tone;
  double _output_scale;
};
} // namespace modelgen
