// Writes the 19 boost model files into the given folder (resources/models in the source tree).
#include <fstream>
#include <iostream>

#include <Eigen/Core>

#include "tools/model_generator/model_file.h"

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::cerr << "usage: model_generator <output folder>\n";
    return 2;
  }
  // Eigen cuts its matrix products into blocks sized from this CPU's caches, which changes the order
  // of the sums; fixed sizes make the files the same on every machine.
  Eigen::setCpuCacheSizes(32 * 1024, 1024 * 1024, 8 * 1024 * 1024);
  const std::string folder = argv[1];
  for (int step = 0; step < 19; ++step)
  {
    const double gain = 1.0 + 0.5 * step;
    const modelgen::BoostModelSet set = modelgen::generateBoostModelSet(gain);
    const std::string path = folder + "/" + modelgen::modelFileName(gain);
    std::ofstream out(path, std::ios::binary);
    out << modelgen::modelFileText(set);
    if (!out.flush())
    {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
    std::cout << modelgen::modelFileName(gain) << ": 3 channels " << set.small.sweepErrorDb << " dB, 8 channels "
              << set.large.sweepErrorDb << " dB, loudness " << set.loudnessDb << " dBFS\n";
  }
  return 0;
}
