// Writes the fuzz targets' seed files into the folder named on the command line: every small
// model of seed_models(), each checked to load first so a broken seed is noticed here.
#include <fstream>
#include <iostream>

#include "fuzz/seed_models.h"
#include "nam/loader.h"

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::cerr << "usage: write_fuzz_seeds FOLDER\n";
    return 2;
  }
  for (const auto& [name, model] : fuzz::seed_models())
  {
    try
    {
      nam::get_dsp(model, nam::DspLoadOptions{});
    }
    catch (const std::exception& e)
    {
      std::cerr << "seed " << name << " does not load: " << e.what() << "\n";
      return 1;
    }
    std::ofstream(std::string(argv[1]) + "/" + name + ".nam") << model.dump();
  }
  return 0;
}
