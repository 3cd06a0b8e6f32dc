/*
 * Tests the fixed-shape fast WaveNet model for 3 and 8 channels and for each kernel, comparing it
 * with the naive reference in a2_fixture.h. make_model builds a model from the shared
 * configuration and, for 8 channels, switches it to the variant's kernel; run feeds a signal in
 * blocks of cycling lengths. The parameterised tests cover block patterns, in-place and empty
 * calls, growing past the reset size, settling and prewarm, the receptive field, allocation and
 * the ring layout. SetUp skips any kernel the CPU cannot run, so those cases pass as skipped
 * rather than tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/a2_fast_model.h"
#include "nam/wavenet/a2_kernels.h"
#include "support/alloc_counter.h"
#include "tests/nam/a2_fixture.h"

namespace
{
using nam::wavenet::a2_fast::A2FastModel;
using nam::wavenet::a2_fast::Kernel;

// name() indexes its table by the kernel's enum value, so {8, avx2} gives "8ch_avx2"; the table's
// order must follow the enum's.
struct Variant
{
  int channels;
  Kernel kernel;
  std::string name() const
  {
    const char* kernels[] = {"portable", "avx2", "avx512"};
    return std::to_string(channels) + "ch_" + kernels[static_cast<int>(kernel)];
  }
};

// The 3-channel model only appears with the portable kernel, since it refuses the others.
const Variant kVariants[] = {{3, Kernel::portable}, {8, Kernel::portable}, {8, Kernel::avx2}, {8, Kernel::avx512}};

std::unique_ptr<nam::DSP> make_model(const Variant& v, const std::vector<float>& weights)
{
  auto model = nam::wavenet::a2_fast::create_a2_fast_config(a2_test::a2_config(v.channels))->create(weights, 48000.0);
  // Only the 8-channel model can switch kernels; the returned flag says whether the switch was
  // accepted.
  if (v.channels == 8)
  {
    EXPECT_TRUE(dynamic_cast<A2FastModel<8>&>(*model).use_kernel_(v.kernel));
  }
  return model;
}

// Feeds the signal through the model in blocks whose lengths cycle through `blocks`.
std::vector<double> run(nam::DSP& model, const std::vector<double>& signal, const std::vector<int>& blocks)
{
  // The input is copied because process takes non-const pointers.
  std::vector<double> in(signal), out(signal.size(), 0.0);
  std::size_t pos = 0;
  // The last block is clipped to what remains: 5000 frames in blocks of 512 are nine full blocks,
  // then 392.
  for (std::size_t b = 0; pos < signal.size(); ++b)
  {
    const int n = std::min<int>(blocks[b % blocks.size()], static_cast<int>(signal.size() - pos));
    double* i = in.data() + pos;
    double* o = out.data() + pos;
    model.process(&i, &o, n);
    pos += n;
  }
  return out;
}

double peak(const std::vector<double>& v)
{
  double p = 0.0;
  for (double x : v)
    p = std::max(p, std::abs(x));
  return p;
}

// Single-precision rounding through 23 layers of sums over up to 120 products, relative to the
// output's scale; a wrong tap, weight or ring position is off by the signal's own size.
void expect_close(const std::vector<double>& got, const std::vector<double>& want, double relative = 2e-5)
{
  ASSERT_EQ(got.size(), want.size());
  const double tolerance = relative * std::max(peak(want), 1e-3);
  for (std::size_t t = 0; t < got.size(); ++t)
    ASSERT_NEAR(got[t], want[t], tolerance) << "frame " << t;
}

class A2FastModelTest : public ::testing::TestWithParam<Variant>
{
protected:
  void SetUp() override
  {
    if (!nam::wavenet::a2_fast::kernel_supported(GetParam().kernel))
      GTEST_SKIP() << "this CPU lacks the instructions of " << GetParam().name();
  }
  // Channel count of the current variant.
  int m() const { return GetParam().channels; }
};
} // namespace

TEST_P(A2FastModelTest, MatchesNaiveReferenceForEveryBlockPattern)
{
  const auto weights = a2_test::random_weights(m(), 11);
  const auto signal = a2_test::test_signal(5000, 3);
  const auto reference = a2_test::naive_reference(a2_test::read_params(m(), weights), signal);
  // Guards against a reference so small that any output would pass.
  ASSERT_GT(peak(reference), 0.05);

  // One frame, odd and power-of-two sizes, the full 512 set by Reset, then mixed and non-dividing
  // lengths that put every block boundary at a different ring position.
  const std::vector<std::vector<int>> patterns = {{1}, {3}, {4}, {64}, {512}, {1, 512, 3, 64, 4, 200, 511, 7},
                                                  {13, 70, 9, 69, 8}};
  for (const auto& blocks : patterns)
  {
    SCOPED_TRACE("first block " + std::to_string(blocks[0]) + ", " + std::to_string(blocks.size()) + " lengths");
    // A fresh model per pattern, with prewarm off so it starts from the zero history the reference
    // assumes.
    auto model = make_model(GetParam(), weights);
    model->SetPrewarmOnReset(false);
    model->Reset(48000.0, 512);
    expect_close(run(*model, signal, blocks), reference);
  }
}

TEST_P(A2FastModelTest, InPlaceEqualsSeparateBuffersAndEmptyBlocksChangeNothing)
{
  const auto weights = a2_test::random_weights(m(), 5);
  const auto signal = a2_test::test_signal(1500, 9);
  auto separate = make_model(GetParam(), weights);
  auto inPlace = make_model(GetParam(), weights);
  // Both models are reset alike, so any difference can only come from how process is called.
  separate->Reset(48000.0, 128);
  inPlace->Reset(48000.0, 128);
  const auto expected = run(*separate, signal, {128});

  std::vector<double> buffer(signal);
  std::vector<double> untouched(128, 7.0);
  for (std::size_t pos = 0; pos < buffer.size(); pos += 128)
  {
    double* io = buffer.data() + pos;
    const int n = std::min<int>(128, static_cast<int>(buffer.size() - pos));
    double* probe = untouched.data();
    // A zero-frame call with a separate output buffer must neither write to it nor disturb the
    // state the next real block sees.
    inPlace->process(&io, &probe, 0);
    inPlace->process(&io, &io, n);
  }
  // Exact equality: sharing the buffer must change no rounding at all.
  EXPECT_EQ(buffer, expected);
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](double x) { return x == 7.0; }));
}

TEST_P(A2FastModelTest, LongerBlockThanResetResizesAndRestartsFromZeroHistory)
{
  const auto weights = a2_test::random_weights(m(), 21);
  auto model = make_model(GetParam(), weights);
  model->Reset(48000.0, 512);
  // 2000 frames of history before the longer block, so a model that kept its history would fail
  // the comparison below.
  run(*model, a2_test::test_signal(2000, 1), {512});

  const auto block = a2_test::test_signal(600, 2);
  const auto out = run(*model, block, {600});
  // The model grows its buffers to the 600-frame block and then behaves like a fresh model,
  // matching the reference that starts from zero.
  EXPECT_EQ(model->_max_buffer_size, 600);
  expect_close(out, a2_test::naive_reference(a2_test::read_params(m(), weights), block));
}

TEST_P(A2FastModelTest, SilenceSettlesWithinThePrewarmCount)
{
  auto model = make_model(GetParam(), a2_test::random_weights(m(), 8));
  // 6346 is the receptive field: each group of seven kernel-6 layers spans 5 *
  // (1+3+7+17+41+101+239) = 2045, three groups give 6135, the two kernel-15 layers add 14 and 14 *
  // 13 = 182, and the 16-tap head adds 15.
  ASSERT_EQ(model->GetPrewarmSamples(), 6346);
  model->SetMaxBufferSize(64);
  // Silence in alternating 64- and 3-frame blocks, 7000 frames, past the 6346 the output needs to
  // settle.
  const auto quiet = run(*model, std::vector<double>(7000, 0.0), {64, 3});

  const double settled = quiet.back();
  // Rounding allowance relative to the settled value, but never below 1e-6.
  const double rounding = 1e-6 * std::max(1.0, std::abs(settled));
  // The biases must cause a visible transient at frame 0, otherwise settling proves nothing.
  EXPECT_GT(std::abs(quiet[0] - settled), 100 * rounding) << "no transient from the zero history";
  for (std::size_t t = 6346; t < quiet.size(); ++t)
    ASSERT_NEAR(quiet[t], settled, rounding) << "frame " << t;
}

// With every layer passing its input through its oldest tap only (identity matrices, gain 1 on
// the residual path) an impulse reaches the output along the path through all 23 spans and the
// head's oldest tap: exactly 6346 frames late and never later.
TEST_P(A2FastModelTest, ImpulseReachesExactlyTheReceptiveField)
{
  // The weights are written in stream order: rechannel, then per layer conv, bias and mixin, 1x1
  // and its bias, then head, head bias and scale.
  const int c = m();
  std::vector<float> w;
  auto push = [&](std::initializer_list<float> v) { w.insert(w.end(), v); };
  auto zeros = [&](int count) { w.insert(w.end(), count, 0.0f); };
  // The input reaches channel 0 only.
  push({1.0f});
  zeros(c - 1);
  for (int i = 0; i < 23; ++i)
  {
    const int k = a2_test::kKernels[i];
    for (int o = 0; o < c; ++o)
      for (int j = 0; j < c; ++j)
        for (int tap = 0; tap < k; ++tap)
          w.push_back(o == j && tap == 0 ? 1.0f : 0.0f);
    // Zero bias and zero mixin keep the input from entering except through the residual stream.
    zeros(2 * c);
    for (int o = 0; o < c; ++o)
      for (int j = 0; j < c; ++j)
        w.push_back(o == j ? 1.0f : 0.0f);
    // Zero 1x1 bias; with an identity 1x1 each layer adds its output to the residual stream, so
    // the impulse also travels on undelayed.
    zeros(c);
  }
  push({1.0f}); // head: channel 0, oldest tap
  zeros(16 * c - 1);
  // Head bias 0 and head scale 1.
  push({0.0f, 1.0f});

  auto model = make_model(GetParam(), w);
  model->SetMaxBufferSize(64);
  std::vector<double> kick(7000, 0.0);
  kick[0] = 1.0;
  const auto out = run(*model, kick, {64, 3});
  // Nothing can arrive before 5 + 15 = 20: the shortest layer span, kernel 6 at dilation 1, then
  // the head's 15.
  for (std::size_t t = 0; t < 20; ++t)
    ASSERT_EQ(out[t], 0.0) << "frame " << t;
  EXPECT_EQ(out[20], 3.0) << "the shortest paths: the head's span after that of layer 0, 7 or 16";
  EXPECT_GT(out[6346], 0.0);
  // The longest path takes every layer's span plus the head's, 6346 frames; no path is longer.
  for (std::size_t t = 6347; t < out.size(); ++t)
    ASSERT_EQ(out[t], 0.0) << "frame " << t;
}

TEST_P(A2FastModelTest, OnlyHeadBiasAndScaleGiveTheirProduct)
{
  // The stream length for this channel count, taken from a generated stream.
  const int count = static_cast<int>(a2_test::random_weights(m(), 1).size());
  std::vector<float> weights(count, 0.0f);
  // The last two weights are the head bias and the head scale; every other weight is zero.
  weights[count - 2] = 0.75f;
  weights[count - 1] = -1.5f;
  auto model = make_model(GetParam(), weights);
  model->Reset(48000.0, 64);
  // With zero weights every activation is 0, so each frame is exactly 0.75 * -1.5 = -1.125.
  for (double y : run(*model, a2_test::test_signal(300, 4), {64}))
    ASSERT_EQ(y, 0.75 * -1.5);
}

TEST_P(A2FastModelTest, ProcessAllocatesNothingAfterReset)
{
  auto model = make_model(GetParam(), a2_test::random_weights(m(), 2));
  model->Reset(48000.0, 512);
  std::vector<double> in = a2_test::test_signal(512, 6), out(512);
  double* i = in.data();
  double* o = out.data();
  AllocationCounter counter;
  // Every length is at most the 512 given to Reset, so none of these calls should need to grow a
  // buffer.
  for (int n : {512, 1, 3, 64, 511, 512})
    model->process(&i, &o, n);
  EXPECT_EQ(counter.count(), 0u);
}

TEST(A2FastModel, SaysWhichKernelsThisCpuCompares)
{
  std::string compared, missing;
  for (const auto& v : kVariants)
    (nam::wavenet::a2_fast::kernel_supported(v.kernel) ? compared : missing) += " " + v.name();
  std::printf("kernels compared with the reference on this CPU:%s\n", compared.c_str());
  if (!missing.empty())
    std::printf("kernels this CPU cannot run, left untested:%s\n", missing.c_str());
  RecordProperty("kernels_compared", compared);
  // Only the portable kernel must run everywhere, so only it is required to be compared.
  EXPECT_NE(compared.find("8ch_portable"), std::string::npos) << "the portable kernel runs everywhere";
}

TEST(A2FastModel, StartsOnTheFastestKernelAndRefusesOnesItCannotRun)
{
  auto eight = nam::wavenet::a2_fast::A2FastConfig(8).create(a2_test::random_weights(8, 1), 48000.0);
  auto three = nam::wavenet::a2_fast::A2FastConfig(3).create(a2_test::random_weights(3, 1), 48000.0);
  auto& fast8 = dynamic_cast<A2FastModel<8>&>(*eight);
  auto& fast3 = dynamic_cast<A2FastModel<3>&>(*three);
  // A new 8-channel model starts on the fastest kernel for 8 channels, and that kernel must run on
  // this CPU.
  EXPECT_EQ(fast8.kernel_(), nam::wavenet::a2_fast::fastest_kernel(8));
  EXPECT_TRUE(nam::wavenet::a2_fast::kernel_supported(fast8.kernel_()));
  EXPECT_EQ(fast3.kernel_(), Kernel::portable);
  // A refused switch returns false and leaves the current kernel in place.
  EXPECT_FALSE(fast3.use_kernel_(Kernel::avx2));
  EXPECT_EQ(fast3.kernel_(), Kernel::portable);
  EXPECT_TRUE(fast8.use_kernel_(Kernel::portable));
  EXPECT_EQ(fast8.kernel_(), Kernel::portable);
}

INSTANTIATE_TEST_SUITE_P(Kernels, A2FastModelTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return info.param.name(); });

TEST(A2FastModel, RingsAreSizedForBlockPlusSpanWithAMirroredTail)
{
  struct Case
  {
    int maxBlock;
    int dilation239Ring, otherRing, headRing;
  };
  // The expected sizes are the next power of two at or above block plus span: dilation 239 with
  // kernel 6 spans 1195, and 1195 + 512 = 1707 rounds to 2048; the next largest span, 505, gives
  // 1017, hence 1024.
  const Case cases[] = {{512, 2048, 1024, 1024}, {4096, 8192, 8192, 8192}};
  auto model = nam::wavenet::a2_fast::create_a2_fast_config(a2_test::a2_config(8))
                 ->create(a2_test::random_weights(8, 1), 48000.0);
  auto& fast = dynamic_cast<A2FastModel<8>&>(*model);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.maxBlock);
    fast.Reset(48000.0, c.maxBlock);
    for (const auto& layer : fast._layers)
    {
      const int expected = layer.dilation == 239 ? c.dilation239Ring : c.otherRing;
      EXPECT_EQ(layer.ring_size, expected);
      EXPECT_EQ(layer.ring_mask, expected - 1);
      // Each ring holds ring_size frames plus a tail of maxBlock more, eight floats per frame.
      EXPECT_EQ(layer.ring.size(), static_cast<std::size_t>(expected + c.maxBlock) * 8);
    }
    EXPECT_EQ(fast._head_ring_size, c.headRing);
    EXPECT_EQ(fast._head_ring.size(), static_cast<std::size_t>(c.headRing + c.maxBlock) * 8);
    EXPECT_EQ(fast._residual.size(), static_cast<std::size_t>(c.maxBlock) * 8);
    EXPECT_EQ(fast._input_f.size(), static_cast<std::size_t>(c.maxBlock));

    // Blocks of every length, wrapping every ring: the tail must keep repeating the front.
    run(fast, a2_test::test_signal(3 * 8192, 5), {c.maxBlock, 1, c.maxBlock / 2 + 3, 7});
    for (const auto& layer : fast._layers)
    {
      const auto front = layer.ring.begin();
      // The first maxBlock frames must match the tail after ring_size, so a block read from any
      // ring position stays contiguous.
      ASSERT_TRUE(std::equal(front, front + c.maxBlock * 8, front + layer.ring_size * 8)) << layer.dilation;
    }
    const auto head = fast._head_ring.begin();
    EXPECT_TRUE(std::equal(head, head + c.maxBlock * 8, head + fast._head_ring_size * 8));
  }
}

// The settled state is computed, not run: it must equal what running the silence leaves, for
// every kernel and block size, and whatever the model heard before.
TEST_P(A2FastModelTest, PrewarmLeavesExactlyWhatRunningTheSilenceLeaves)
{
  const auto weights = a2_test::random_weights(m(), 17);
  const auto signal = a2_test::test_signal(7000, 12);
  // Block 0 is included; both models must then agree on the buffer size they settle on.
  for (const int block : {1, 5, 8, 13, 64, 512, 0})
  {
    SCOPED_TRACE("block " + std::to_string(block));
    auto computed = make_model(GetParam(), weights);
    // Reset with the default settings computes the prewarmed state.
    computed->Reset(48000.0, block);
    auto ran = make_model(GetParam(), weights);
    ran->SetPrewarmOnReset(false);
    ran->Reset(48000.0, block);
    // The other model runs the base class's prewarm, which processes the silence frame by frame.
    ran->nam::DSP::prewarm();
    ASSERT_EQ(computed->_max_buffer_size, ran->_max_buffer_size);

    const int n = computed->_max_buffer_size;
    // Blocks alternate between the full size and a third of it, at least 1 frame.
    const std::vector<int> blocks = {n, std::max(1, n / 3)};
    EXPECT_EQ(run(*computed, signal, blocks), run(*ran, signal, blocks));

    // Heard audio first: prewarming again forgets it just as the silence would.
    computed->prewarm();
    ran->nam::DSP::prewarm();
    EXPECT_EQ(run(*computed, signal, blocks), run(*ran, signal, blocks));
  }
}
