/*
 * Tests the DSP and Buffer base classes: the default process, Reset's prewarm in blocks of
 * silence, and Buffer's input history as it grows, rewinds and keeps the receptive field.
 * CountingModel and HistoryModel are thin subclasses that expose what the base classes do.
 * Channels owns storage for each channel plus the pointer array that process expects.
 * AllocationCounter is itself checked, so its zero counts in other tests carry weight.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "nam/dsp.h"
#include "support/alloc_counter.h"

namespace
{
// Records the block sizes the base class's prewarm hands to process.
class CountingModel : public nam::DSP
{
public:
  // One channel each way at 48 kHz; the prewarm length is whatever the test passes, negative
  // values included.
  CountingModel(int prewarmSamples) : nam::DSP(1, 1, 48000.0), prewarmSamples(prewarmSamples) {}
  int GetPrewarmSamples() override { return prewarmSamples; }
  void process(double** input, double** output, int num_frames) override
  {
    // Each call is recorded before the base process runs, so blocks lists every size the prewarm
    // used.
    blocks.push_back(num_frames);
    nam::DSP::process(input, output, num_frames);
  }
  int prewarmSamples;
  std::vector<int> blocks;
};

struct Channels
{
  // ptrs is built after data is filled, and data is never resized afterwards, so the pointers stay
  // valid.
  Channels(int count, int frames, double fill) : data(count, std::vector<double>(frames, fill))
  {
    for (auto& c : data)
      ptrs.push_back(c.data());
  }
  std::vector<std::vector<double>> data;
  std::vector<double*> ptrs;
};
} // namespace

TEST(DSP, ConstructorRejectsEmptyChannelSets)
{
  for (auto [in, out] : {std::pair{0, 1}, {1, 0}, {0, 0}, {-1, 2}})
  {
    try
    {
      nam::DSP dsp(in, out, 48000.0);
      FAIL() << in << " in, " << out << " out was accepted";
    }
    catch (const std::runtime_error& e)
    {
      EXPECT_STREQ(e.what(), "Channel counts must be positive");
    }
  }
}

TEST(DSP, ConstructedState)
{
  // A negative expected sample rate is stored unchanged; there is no external rate and no buffer
  // size until Reset.
  nam::DSP dsp(2, 3, -1.0);
  EXPECT_EQ(dsp._in_channels, 2);
  EXPECT_EQ(dsp._out_channels, 3);
  EXPECT_EQ(dsp._expected_sample_rate, -1.0);
  EXPECT_FALSE(dsp._has_external_sample_rate);
  EXPECT_EQ(dsp._external_sample_rate, -1.0);
  EXPECT_EQ(dsp._max_buffer_size, 0);
  EXPECT_TRUE(dsp._prewarm_on_reset);
  EXPECT_FALSE(dsp._has_loudness);
  EXPECT_FALSE(dsp._has_input_level);
  EXPECT_FALSE(dsp._has_output_level);
}

TEST(DSP, DefaultProcessCopiesSharedChannelsAndZeroesTheRest)
{
  struct Case
  {
    int in, out, frames;
    std::vector<double> expectedFirstSample; // per output channel; 9 = untouched
  };
  // Output channel c copies input channel c where both exist, output channels without an input are
  // zeroed, and a frame count of 0 or below writes nothing.
  const Case cases[] = {
    {2, 1, 4, {1.0}},
    {1, 2, 4, {1.0, 0.0}},
    {2, 2, 4, {1.0, 2.0}},
    {1, 1, 0, {9.0}},
    {1, 2, -3, {9.0, 9.0}},
  };
  for (const auto& c : cases)
  {
    nam::DSP dsp(c.in, c.out, 48000.0);
    Channels in(c.in, 4, 0.0), out(c.out, 4, 9.0);
    for (int ch = 0; ch < c.in; ++ch)
      in.data[ch].assign(4, ch + 1.0);
    dsp.process(in.ptrs.data(), out.ptrs.data(), c.frames);
    for (int ch = 0; ch < c.out; ++ch)
      for (int i = 0; i < 4; ++i)
      {
        // Only the first frames samples may change; the rest keep the fill value of 9.
        const double expected = i < c.frames ? c.expectedFirstSample[ch] : 9.0;
        EXPECT_EQ(out.data[ch][i], expected) << c.in << "->" << c.out << " frames " << c.frames << " ch " << ch;
      }
  }
}

TEST(DSP, DefaultProcessInPlaceLeavesChannelUnchanged)
{
  nam::DSP dsp(1, 1, 48000.0);
  Channels io(1, 8, 0.25);
  // Input and output are the same pointers, and copying a channel onto itself keeps its values.
  dsp.process(io.ptrs.data(), io.ptrs.data(), 8);
  EXPECT_EQ(io.data[0], std::vector<double>(8, 0.25));
}

TEST(DSP, PrewarmRunsWholeBlocksOfSilence)
{
  struct Case
  {
    int prewarm, resetSize;
    bool prewarmOnReset;
    std::vector<int> blocks;
    int sizeAfter;
  };
  // 6346 frames in blocks of 512 take ceil(6346 / 512) = 13 whole blocks, 6656 frames. A reset
  // size of 0 becomes 4096, giving 2 blocks. A prewarm of 0 or below, or prewarm switched off,
  // runs no blocks.
  const Case cases[] = {
    {6346, 512, true, std::vector<int>(13, 512), 512},
    {6346, 0, true, {4096, 4096}, 4096},
    {6346, 1, true, std::vector<int>(6346, 1), 1},
    {0, 0, true, {}, 4096},
    {-5, 64, true, {}, 64},
    {6346, 512, false, {}, 512},
  };
  for (const auto& c : cases)
  {
    CountingModel model(c.prewarm);
    model.SetPrewarmOnReset(c.prewarmOnReset);
    model.Reset(48000.0, c.resetSize);
    EXPECT_EQ(model.blocks, c.blocks) << "prewarm " << c.prewarm << " size " << c.resetSize;
    EXPECT_EQ(model._max_buffer_size, c.sizeAfter);
    // Every Reset records its sample rate as the external one, whether or not it prewarms.
    EXPECT_TRUE(model._has_external_sample_rate);
    EXPECT_EQ(model._external_sample_rate, 48000.0);
  }
}

TEST(DSP, DefaultProcessAllocatesNothing)
{
  nam::DSP dsp(1, 2, 48000.0);
  Channels in(1, 256, 0.5), out(2, 256, 0.0);
  // The counter starts after the buffers exist, so only the process calls are counted.
  AllocationCounter counter;
  for (int i = 0; i < 100; ++i)
    dsp.process(in.ptrs.data(), out.ptrs.data(), 256);
  EXPECT_EQ(counter.count(), 0u);
}

TEST(AllocationCounter, SeesVectorAllocations)
{
  AllocationCounter counter;
  std::vector<float> v(100);
  EXPECT_GE(counter.count(), 1u);
}

TEST(AllocationCounter, SeesFrees)
{
  auto v = std::make_unique<std::vector<float>>(100);
  // Created after the vector, so the vector's allocations are not counted but freeing it is.
  AllocationCounter counter;
  v.reset();
  EXPECT_EQ(counter.count(), 0u);
  // Two frees: the vector's element storage and the vector object that make_unique allocated.
  EXPECT_EQ(counter.frees(), 2u);
}

namespace
{
class HistoryModel : public nam::Buffer
{
public:
  HistoryModel(int receptiveField) : nam::Buffer(1, 1, receptiveField, 48000.0) {}
  void process(double** input, double**, int num_frames) override
  {
    // Only the input history is updated; the subclass advances the offset itself and writes no
    // output.
    _update_buffers_(input, num_frames);
    _input_buffer_offset += num_frames;
  }
};
} // namespace

TEST(Buffer, FirstLongBlockGrowsHistoryToPowerOfTwo)
{
  HistoryModel model(100);
  // Before any block the history holds 3200 samples, and the write position sits after the
  // receptive field of zeros.
  ASSERT_EQ(model._input_buffers[0].size(), 3200u);
  EXPECT_EQ(model._input_buffer_offset, 100);

  Channels in(1, 128, 0.5), out(1, 128, 0.0);
  model.process(in.ptrs.data(), out.ptrs.data(), 128);
  const auto& h = model._input_buffers[0];
  // After a 128-frame block the history holds 8192 samples: the first 100 stay zero, the block
  // lands at 100 through 227, and 228 is unwritten.
  ASSERT_EQ(h.size(), 8192u);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(h[i], 0.0f);
  for (int i = 100; i < 228; ++i)
    ASSERT_EQ(h[i], 0.5f);
  EXPECT_EQ(h[228], 0.0f);
  EXPECT_EQ(model._output_buffers[0].size(), 128u);
}

TEST(Buffer, RewindKeepsReceptiveFieldBeforeOffset)
{
  HistoryModel model(100);
  Channels in(1, 64, 0.0), out(1, 64, 0.0);
  // Blocks of 64 need 2148 samples, so the 3200-sample history is kept and rewound in place.
  int written = 0;
  // Blocks are added while the next one still fits, each sample numbered by written so its
  // position can be traced.
  while (model._input_buffer_offset + 64 <= 3200)
  {
    for (int j = 0; j < 64; ++j)
      in.data[0][j] = ++written;
    model.process(in.ptrs.data(), out.ptrs.data(), 64);
  }
  const auto& h = model._input_buffers[0];
  // h.end() − (3200 − offset) is the write position, so this copies the 100 samples just before
  // it.
  const std::vector<float> lastField(h.end() - (3200 - model._input_buffer_offset) - 100,
                                     h.end() - (3200 - model._input_buffer_offset));
  for (int j = 0; j < 64; ++j)
    in.data[0][j] = ++written;
  model.process(in.ptrs.data(), out.ptrs.data(), 64);

  // The size is unchanged: the last 100 samples moved to the front, and the new block follows at
  // 100 through 163.
  ASSERT_EQ(h.size(), 3200u);
  EXPECT_EQ(model._input_buffer_offset, 100 + 64);
  EXPECT_EQ(std::vector<float>(h.begin(), h.begin() + 100), lastField);
  EXPECT_EQ(h[100], static_cast<float>(written - 63));
  EXPECT_EQ(h[163], static_cast<float>(written));
}

TEST(Buffer, ZeroReceptiveField)
{
  // With no receptive field the history starts empty.
  HistoryModel model(0);
  EXPECT_TRUE(model._input_buffers[0].empty());
  Channels in(1, 1, 0.75), out(1, 1, 0.0);
  model.process(in.ptrs.data(), out.ptrs.data(), 1);
  EXPECT_EQ(model._input_buffers[0].size(), 32u);
  EXPECT_EQ(model._input_buffers[0][0], 0.75f);
  for (int i = 1; i < 40; ++i)
    model.process(in.ptrs.data(), out.ptrs.data(), 1);
  // 40 single frames stay within 32 samples, so the history rewinds instead of growing.
  EXPECT_EQ(model._input_buffers[0].size(), 32u);
  EXPECT_LE(model._input_buffer_offset, 32);
}

TEST(Buffer, SteadyBlocksAllocateNothing)
{
  HistoryModel model(100);
  Channels in(1, 64, 0.5), out(1, 64, 0.0);
  // The first block may allocate while sizing the history; the counter starts after it.
  model.process(in.ptrs.data(), out.ptrs.data(), 64);
  AllocationCounter counter;
  for (int i = 0; i < 200; ++i)
    model.process(in.ptrs.data(), out.ptrs.data(), 64);
  EXPECT_EQ(counter.count(), 0u);
}
