#pragma once

#include <gtest/gtest.h>

#include <elf.h>
#include <execinfo.h>
#include <link.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/alloc_counter.h"
#include "support/plugin_host.h"

// Runs audio through a hosted plug-in the way validators do, and notes what they check on the way:
// allocations inside processBlock and output samples that are NaN, infinite or subnormal.
namespace testhost
{
// A parameter change at a sample position of the run; the host splits its block there.
struct Change
{
  int at;
  const char* name;
  float normalised;
};

struct CheckedRender
{
  juce::AudioBuffer<float> output;
  std::size_t allocations = 0;
  int notFinite = 0;
  int subnormal = 0;
  int calls = 0;
};

// Where the processor's processBlock lies in the plug-in binaries loaded from the bundles. The
// format wrappers around it are JUCE's; what is counted is what the processor allocates.
inline std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& processorCode()
{
  static std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
  return ranges;
}

// The symbol's ranges in one binary's symbol table (the hot part and any cold clone), unrelocated.
inline std::vector<std::pair<std::uintptr_t, std::uintptr_t>> symbolRanges(const std::string& path,
                                                                          const std::string& symbol)
{
  static std::map<std::string, std::vector<std::pair<std::uintptr_t, std::uintptr_t>>> cache;
  if (const auto found = cache.find(path); found != cache.end())
    return found->second;
  auto& ranges = cache[path];
  juce::MemoryBlock file;
  if (!juce::File(path).loadFileAsData(file) || file.getSize() < sizeof(Elf64_Ehdr))
    return ranges;
  const auto* bytes = static_cast<const char*>(file.getData());
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes);
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i)
  {
    if (sections[i].sh_type != SHT_SYMTAB)
      continue;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes + sections[i].sh_offset);
    const char* names = bytes + sections[sections[i].sh_link].sh_offset;
    for (std::size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k)
      if (std::string(names + symbols[k].st_name).rfind(symbol, 0) == 0 && symbols[k].st_size > 0)
        ranges.emplace_back(symbols[k].st_value, symbols[k].st_value + symbols[k].st_size);
  }
  return ranges;
}

inline void findProcessorCode()
{
  processorCode().clear();
  dl_iterate_phdr(
    [](dl_phdr_info* info, std::size_t, void*) {
      // The bundles' binaries, and the program itself (its name is empty) for processors in process.
      std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
      if (name.empty())
        name = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString();
      else if (name.find("/Tessivane.vst3/") == std::string::npos && name.find("/Tessivane.lv2/") == std::string::npos)
        return 0;
      for (const auto& [begin, end] :
           symbolRanges(name, "_ZN16EqAudioProcessor12processBlockERN4juce11AudioBufferIfEERNS0_10MidiBufferE"))
        processorCode().emplace_back(info->dlpi_addr + begin, info->dlpi_addr + end);
      return 0;
    },
    nullptr);
}

// An allocation the processor made (its processBlock is on the stack), not its wrapper or the host.
inline bool madeByTheProcessor()
{
  void* frames[64];
  const int depth = backtrace(frames, 64);
  for (int i = 0; i < depth; ++i)
  {
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    for (const auto& [begin, end] : processorCode())
      if (address >= begin && address < end)
        return true;
  }
  return false;
}

// Block sizes cycle through blockSizes (a 0 is an empty call). A change that falls inside a block
// splits it: the part before is processed, the parameter set, then the rest, as hosts deliver
// sample-accurate automation. Input channels beyond the processor's get the input's next channel.
// Through a host, the allocations of the processor inside the plug-in's binary count; in process,
// all of them.
inline CheckedRender renderChecked(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                   const std::vector<int>& blockSizes, const std::vector<Change>& changes = {})
{
  const int numOut = processor.getTotalNumOutputChannels();
  const int channels = std::max(processor.getTotalNumInputChannels(), numOut);
  const int length = input.getNumSamples();
  int largest = 1;
  for (int size : blockSizes)
    largest = std::max(largest, size);
  juce::AudioBuffer<float> storage(channels, largest);
  juce::MidiBuffer midi;

  const bool hosted = dynamic_cast<juce::AudioPluginInstance*>(&processor) != nullptr;
  if (hosted)
  {
    findProcessorCode();
    EXPECT_GT(processorCode().size(), 1u) << "the plug-in binary has no symbol table to count with";
  }
  void* warmUp[1];
  backtrace(warmUp, 1); // its first call loads the unwinder, which allocates

  CheckedRender result;
  result.output.setSize(numOut, length);
  std::size_t nextChange = 0;
  const auto process = [&](int start, int n) {
    for (int c = 0; c < channels; ++c)
      storage.copyFrom(c, 0, input, std::min(c, input.getNumChannels() - 1), start, n);
    juce::AudioBuffer<float> block(storage.getArrayOfWritePointers(), channels, n);
    {
      const AllocationCounter counter(hosted ? madeByTheProcessor : nullptr);
      processor.processBlock(block, midi);
      result.allocations += counter.count();
    }
    ++result.calls;
    for (int c = 0; c < numOut; ++c)
      for (int i = 0; i < n; ++i)
      {
        const float x = block.getSample(c, i);
        result.notFinite += std::isfinite(x) ? 0 : 1;
        result.subnormal += std::fpclassify(x) == FP_SUBNORMAL ? 1 : 0;
        result.output.setSample(c, start + i, x);
      }
  };

  int start = 0;
  for (std::size_t b = 0; start < length; ++b)
  {
    const int size = blockSizes[b % blockSizes.size()];
    if (size == 0)
    {
      process(start, 0);
      continue;
    }
    const int blockEnd = std::min(start + size, length);
    while (start < blockEnd)
    {
      for (; nextChange < changes.size() && changes[nextChange].at <= start; ++nextChange)
        setByName(processor, changes[nextChange].name, changes[nextChange].normalised);
      const int end = nextChange < changes.size() ? std::min(blockEnd, changes[nextChange].at) : blockEnd;
      process(start, end - start);
      start = end;
    }
  }
  return result;
}

inline float maxDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
  float worst = 0.0f;
  for (int c = 0; c < std::min(a.getNumChannels(), b.getNumChannels()); ++c)
    for (int i = 0; i < std::min(a.getNumSamples(), b.getNumSamples()); ++i)
      worst = std::max(worst, std::abs(a.getSample(c, i) - b.getSample(c, i)));
  return worst;
}

// What every render must show, whatever else it tested.
inline void expectValidatorClean(const CheckedRender& render, const std::string& context)
{
  EXPECT_EQ(render.allocations, 0u) << context << ": processBlock allocated";
  EXPECT_EQ(render.notFinite, 0) << context << ": NaN or infinity in the output";
  EXPECT_EQ(render.subnormal, 0) << context << ": subnormal in the output";
}

inline void reprepare(juce::AudioProcessor& processor, double rate, int blockSize)
{
  processor.releaseResources();
  processor.setRateAndBufferSizeDetails(rate, blockSize);
  processor.prepareToPlay(rate, blockSize);
}
} // namespace testhost

