// The general WaveNet against the fixed-shape fast path on the embedded 8-channel configuration:
// ns per sample of each, the general model's real-time factor at 48 kHz on one core, and how many
// times faster the fast path runs (fast_x), all measured in this run; avx2_products says whether
// the general model's products ran the AVX2/FMA build.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <time.h>

#include "nam/products.h"
#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/config.h"
#include "tests/nam/a2_fixture.h"

namespace
{
double thread_seconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::unique_ptr<nam::DSP> general_model()
{
  return nam::wavenet::parse_config_json(a2_test::a2_config(8), 48000.0).create(a2_test::random_weights(8, 1), 48000.0);
}

std::unique_ptr<nam::DSP> fast_model()
{
  return nam::wavenet::a2_fast::create_a2_fast_config(a2_test::a2_config(8))->create(a2_test::random_weights(8, 1),
                                                                                   48000.0);
}

// One timing of a fixed number of blocks, in thread CPU time.
class Timer
{
public:
  Timer(nam::DSP& model, int block)
  : _model(model)
  , _block(block)
  , _in(a2_test::test_signal(block, 2))
  , _out(static_cast<std::size_t>(block))
  {
    model.Reset(48000.0, block);
  }

  double ns_per_sample()
  {
    double* i = _in.data();
    double* o = _out.data();
    const int blocks = std::max(1, 100000 / _block);
    const double start = thread_seconds();
    for (int b = 0; b < blocks; ++b)
      _model.process(&i, &o, _block);
    return (thread_seconds() - start) * 1e9 / (static_cast<double>(blocks) * _block);
  }

private:
  nam::DSP& _model;
  int _block;
  std::vector<double> _in, _out;
};

void GeneralWaveNet(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  auto general = general_model();
  auto fast = fast_model();
  Timer general_timer(*general, block), fast_timer(*fast, block);
  for (auto _ : state)
  {
    // The machine is shared: the best of alternating rounds, so both models meet the same load.
    double general_ns = 1e30, fast_ns = 1e30;
    for (int round = 0; round < 7; ++round)
    {
      general_ns = std::min(general_ns, general_timer.ns_per_sample());
      fast_ns = std::min(fast_ns, fast_timer.ns_per_sample());
    }
    state.counters["general_ns"] = general_ns;
    state.counters["fast_ns"] = fast_ns;
    state.counters["general_rtf_48k"] = 1e9 / 48000.0 / general_ns;
    state.counters["fast_x"] = general_ns / fast_ns;
    state.counters["avx2_products"] = nam::products::uses_avx2() ? 1 : 0;
  }
}
} // namespace

BENCHMARK(GeneralWaveNet)->Arg(512)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
