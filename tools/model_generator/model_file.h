#pragma once

#include <string>

#include "tools/model_generator/boost_model_set.h"
#include "tools/model_generator/json_text.h"

namespace modelgen
{
// "BOOST-GAIN5.5.wav.nam" for gain 5.5.
std::string modelFileName(double gain);

// The whole model file: a slimmable container of the 3- and 8-channel fixed-shape WaveNets, with
// the metadata (fixed date, loudness, gain, training report). Same set, same bytes.
std::string modelFileText(const BoostModelSet& set);

// One fixed-shape WaveNet as a complete model object ("version", "architecture", "config",
// "weights", "sample_rate").
JsonObject waveNetModelObject(const FixedShapeModel& model);
} // namespace modelgen
