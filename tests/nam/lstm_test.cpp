/*
 * Tests the LSTM model by loading it through model_stream with generated weights and comparing it
 * with a double-precision reference. The reference reads the same flat weight list in order: for
 * each layer the gate matrix, gate biases, initial hidden state and initial cell state, then the
 * output head's weights and bias. The tests also pin the weight-count formula and the errors for
 * short lists and unusable configurations. They cover the degenerate shapes with no layers or no
 * hidden units, equal output for any split into blocks, and the prewarm length taken from the
 * file's sample rate. Finally they check what Reset does to the running state, and that process
 * allocates nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_stream.h"
#include "nam/lstm.h"
#include "support/alloc_counter.h"
#include "support/failure_of.h"

namespace
{
using model_stream::Signal;
using nlohmann::json;

// Channel counts are written only when they differ from 1; the error messages below show
// in_channels defaults to 1 when absent.
json lstm_config(int num_layers, int input_size, int hidden_size, int in_channels = 1, int out_channels = 1)
{
  json config{{"num_layers", num_layers}, {"input_size", input_size}, {"hidden_size", hidden_size}};
  if (in_channels != 1)
    config["in_channels"] = in_channels;
  if (out_channels != 1)
    config["out_channels"] = out_channels;
  return config;
}

// A plain LSTM in double, reading the same weight list front to back.
class ReferenceLstm
{
public:
  // take copies the next count values and advances pos, so the call order here fixes the layout
  // the model must also read. Layer 0 sees input_size inputs, and each later layer sees the
  // previous layer's hidden state.
  ReferenceLstm(int num_layers, int input_size, int hidden, int out_channels, const std::vector<float>& weights)
  : _hidden(hidden)
  {
    std::size_t pos = 0;
    const auto take = [&](std::size_t count) {
      std::vector<double> values(weights.begin() + static_cast<long>(pos),
                                 weights.begin() + static_cast<long>(pos + count));
      pos += count;
      return values;
    };
    for (int l = 0; l < num_layers; ++l)
    {
      const int inputs = l == 0 ? input_size : hidden;
      // The gate matrix has 4 * hidden rows, each holding the input weights first and then the
      // recurrent weights.
      Cell cell{inputs, take(4u * hidden * (inputs + hidden)), take(4u * hidden), {}, {}};
      cell.h = take(static_cast<std::size_t>(hidden));
      cell.c = take(static_cast<std::size_t>(hidden));
      _cells.push_back(cell);
    }
    _head_weight = take(static_cast<std::size_t>(out_channels * hidden));
    _head_bias = take(static_cast<std::size_t>(out_channels));
  }

  // Advances every layer by one sample and returns the head output; h and c persist between calls,
  // as the model's state does.
  std::vector<double> step(std::vector<double> x)
  {
    const auto sigmoid = [](double v) { return 1.0 / (1.0 + std::exp(-v)); };
    for (auto& cell : _cells)
    {
      const int h = _hidden;
      std::vector<double> gates(4u * h);
      // Each gate row sums its bias, the input part and the recurrent part, using h from the
      // previous step.
      for (int r = 0; r < 4 * h; ++r)
      {
        double sum = cell.b[r];
        for (int k = 0; k < cell.inputs; ++k)
          sum += cell.w[r * (cell.inputs + h) + k] * x[k];
        for (int k = 0; k < h; ++k)
          sum += cell.w[r * (cell.inputs + h) + cell.inputs + k] * cell.h[k];
        gates[r] = sum;
      }
      // Gate blocks at offsets 0, h, 2h and 3h are input, forget, candidate and output: c = σ(f)·c
      // + σ(i)·tanh(g), then h = σ(o)·tanh(c).
      for (int k = 0; k < h; ++k)
      {
        cell.c[k] = sigmoid(gates[h + k]) * cell.c[k] + sigmoid(gates[k]) * std::tanh(gates[2 * h + k]);
        cell.h[k] = sigmoid(gates[3 * h + k]) * std::tanh(cell.c[k]);
      }
      // The new hidden state is the next layer's input.
      x = cell.h;
    }
    // y starts at the head bias, and each output adds one row of head weights applied to the last
    // layer's hidden state.
    std::vector<double> y(_head_bias);
    for (std::size_t o = 0; o < y.size(); ++o)
      for (int k = 0; k < _hidden; ++k)
        y[o] += _head_weight[o * _hidden + k] * x[k];
    return y;
  }

private:
  struct Cell
  {
    int inputs;
    std::vector<double> w, b, h, c;
  };
  int _hidden;
  std::vector<Cell> _cells;
  std::vector<double> _head_weight, _head_bias;
};

// Asks the model's own config for its count; in_channels is set to input_size because
// create_config requires the two to be equal.
std::size_t weight_count(int num_layers, int input_size, int hidden, int out_channels)
{
  nam::lstm::LSTMConfig config;
  config.num_layers = num_layers;
  config.input_size = input_size;
  config.hidden_size = hidden;
  config.in_channels = input_size;
  config.out_channels = out_channels;
  return static_cast<std::size_t>(config.weight_count());
}
} // namespace

TEST(LSTM, WeightCountsAndShortListsAreRefusedBeforeReading)
{
  struct Case
  {
    int num_layers, input_size, hidden, out_channels;
    std::size_t count;
  };
  // 1 x 1 x 1: 4 * 2 gate weights, 4 biases, one hidden, one cell, one head weight, one head bias.
  const Case cases[] = {{1, 1, 1, 1, 16}, {2, 1, 3, 2, 48 + 18 + 72 + 18 + 8}, {0, 1, 4, 2, 10}, {3, 2, 0, 1, 1}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.num_layers) + " layers, hidden " + std::to_string(c.hidden));
    EXPECT_EQ(weight_count(c.num_layers, c.input_size, c.hidden, c.out_channels), c.count);
    const auto config = lstm_config(c.num_layers, c.input_size, c.hidden, c.input_size, c.out_channels);
    EXPECT_NO_THROW(model_stream::load("LSTM", config, std::vector<float>(c.count, 0.25f)));
    // One value short must be refused with a message naming both counts.
    const std::string expected = "LSTM: the weights hold " + std::to_string(c.count - 1)
                                 + " values, the configuration needs " + std::to_string(c.count);
    // The list ends where the vector's storage ends, so a read past it would show under the sanitizers.
    EXPECT_EQ(failure_of<std::runtime_error>(
                [&] { model_stream::load("LSTM", config, std::vector<float>(c.count - 1, 0.25f)); }),
              expected);
  }
}

TEST(LSTM, WeightsAfterTheLastConsumedOneAreIgnored)
{
  auto weights = model_stream::random_weights(16, 3);
  const Signal x = model_stream::random_signal(1, 200, 5);
  const Signal exact = model_stream::run(*model_stream::load("LSTM", lstm_config(1, 1, 1), weights), x, {200});
  weights.push_back(7.0f);
  // One value past the count leaves the output bit-for-bit the same.
  EXPECT_EQ(model_stream::run(*model_stream::load("LSTM", lstm_config(1, 1, 1), weights), x, {200}), exact);
}

TEST(LSTM, ConfigurationsTheModelCannotRunAreRefused)
{
  struct Case
  {
    const char* name;
    json config;
    std::string message;
  };
  // in_channels must equal input_size even with no layers, and a negative hidden size is refused;
  // both are checked by create_config itself.
  const Case cases[] = {
    {"input_size above in_channels", lstm_config(1, 2, 3), "LSTM: input_size (2) must equal in_channels (1)"},
    {"input_size below in_channels", lstm_config(1, 1, 3, 2), "LSTM: input_size (1) must equal in_channels (2)"},
    {"no layer, mismatched", lstm_config(0, 3, 3, 2), "LSTM: input_size (3) must equal in_channels (2)"},
    {"negative hidden size", lstm_config(1, 1, -2), "LSTM: hidden_size (-2) must not be negative"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of<std::runtime_error>([&] { nam::lstm::create_config(c.config, 48000.0); }), c.message);
  }
  // With input_size and in_channels both 0 the equality check passes, so the load fails on the
  // channel count instead; the three weights fit a head of 1 x 2 + 1.
  EXPECT_EQ(failure_of<std::runtime_error>([&] { model_stream::load("LSTM", lstm_config(0, 0, 2, 0), {0, 0, 0}); }),
            "Channel counts must be positive");

  json with_boolean = lstm_config(1, 1, 2);
  with_boolean["hidden_size"] = true;
  json without = lstm_config(1, 1, 2);
  without.erase("num_layers");
  // A boolean hidden_size is a type error and is not read as 1.
  EXPECT_EQ(failure_of<json::type_error>([&] { nam::lstm::create_config(with_boolean, 0); })
              .rfind("[json.exception.type_error.302]", 0),
            0u);
  EXPECT_EQ(failure_of<json::out_of_range>([&] { nam::lstm::create_config(without, 0); }),
            "[json.exception.out_of_range.403] key 'num_layers' not found");
}

TEST(LSTM, MatchesAPlainReferenceWithRandomWeights)
{
  struct Case
  {
    int num_layers, channels, hidden, out_channels;
  };
  for (const auto& c : {Case{1, 1, 8, 1}, Case{2, 1, 16, 1}, Case{3, 2, 5, 3}})
  {
    SCOPED_TRACE(std::to_string(c.num_layers) + " layers, hidden " + std::to_string(c.hidden));
    const auto weights =
      model_stream::random_weights(weight_count(c.num_layers, c.channels, c.hidden, c.out_channels), 7u + c.hidden);
    auto model = model_stream::load("LSTM", lstm_config(c.num_layers, c.channels, c.hidden, c.channels, c.out_channels),
                                    weights);
    ReferenceLstm reference(c.num_layers, c.channels, c.hidden, c.out_channels, weights);

    const Signal x = model_stream::random_signal(c.channels, 500, 11);
    // Blocks of 37 do not divide 500, so block boundaries fall mid-stream.
    const Signal y = model_stream::run(*model, x, {37});
    for (std::size_t t = 0; t < 500; ++t)
    {
      std::vector<double> frame;
      for (const auto& channel : x)
        frame.push_back(static_cast<float>(channel[t]));
      const auto expected = reference.step(frame);
      for (int o = 0; o < c.out_channels; ++o)
        ASSERT_NEAR(y[static_cast<std::size_t>(o)][t], expected[static_cast<std::size_t>(o)], 1e-5)
          << "frame " << t << ", output " << o;
    }
  }
}

TEST(LSTM, WithoutLayersTheInputPassesThroughAndExtraOutputsAreZero)
{
  // The head's 2 x (4 + 1) weights are still read, and not applied.
  auto model = model_stream::load("LSTM", lstm_config(0, 1, 4, 1, 2), std::vector<float>(10, 3.0f));
  const Signal x = model_stream::random_signal(1, 50, 13);
  const Signal y = model_stream::run(*model, x, {7});
  for (std::size_t t = 0; t < 50; ++t)
  {
    // The output equals the input rounded to float, so the model carries samples as float.
    EXPECT_EQ(y[0][t], static_cast<float>(x[0][t]));
    // The second output channel has no source without layers and stays zero.
    EXPECT_EQ(y[1][t], 0.0);
  }
}

TEST(LSTM, WithoutHiddenUnitsTheOutputIsTheHeadBias)
{
  // Hidden 0 leaves the head with no weights, so the two values are the two biases and each output
  // is constant.
  auto model = model_stream::load("LSTM", lstm_config(2, 1, 0, 1, 2), {0.5f, -1.5f});
  const Signal y = model_stream::run(*model, model_stream::random_signal(1, 20, 17), {3});
  EXPECT_EQ(y[0], std::vector<double>(20, 0.5));
  EXPECT_EQ(y[1], std::vector<double>(20, -1.5));
}

TEST(LSTM, BlockSplitsGiveTheSameStream)
{
  const auto weights = model_stream::random_weights(weight_count(2, 1, 6, 1), 19);
  const Signal x = model_stream::random_signal(1, 9000, 23);
  const Signal whole = model_stream::run(*model_stream::load("LSTM", lstm_config(2, 1, 6), weights), x, {9000});
  // Blocks of 1, 7 and 4096 and a mixed pattern must all reproduce the single 9000-sample run
  // exactly.
  for (const std::vector<int>& blocks : {std::vector<int>{1}, {7}, {4096}, {1, 7, 4096}})
    EXPECT_EQ(model_stream::run(*model_stream::load("LSTM", lstm_config(2, 1, 6), weights), x, blocks), whole);
}

TEST(LSTM, PrewarmLengthFollowsTheFilesRate)
{
  struct Case
  {
    double rate;
    int samples;
  };
  // Prewarm is half the rate in samples, rounded down, and at least 1. So 44100 gives 22050, 3
  // gives 1, 4 gives 2 and 96001 gives 48000, while -1 (no rate) gives 1.
  for (const auto& c : {Case{44100.0, 22050}, Case{48000.0, 24000}, Case{-1.0, 1}, Case{3.0, 1}, Case{4.0, 2},
                        Case{96001.0, 48000}})
  {
    auto model = model_stream::load("LSTM", lstm_config(1, 1, 1), std::vector<float>(16, 0.1f), c.rate);
    EXPECT_EQ(model->GetPrewarmSamples(), c.samples) << c.rate;
  }

  json file = model_stream::model_file("LSTM", lstm_config(1, 1, 1), std::vector<float>(16, 0.1f));
  // Without sample_rate the load sees -1, so prewarm falls to 1.
  file.erase("sample_rate");
  EXPECT_EQ(nam::get_dsp(file, nam::DspLoadOptions{})->GetPrewarmSamples(), 1);
  // The rate passed to Reset does not change it.
  auto model = model_stream::load("LSTM", lstm_config(1, 1, 1), std::vector<float>(16, 0.1f), 44100.0);
  model->Reset(96000.0, 64);
  EXPECT_EQ(model->GetPrewarmSamples(), 22050);
}

TEST(LSTM, ResetContinuesFromTheCurrentState)
{
  const auto weights = model_stream::random_weights(weight_count(1, 1, 4, 1), 29, 1.5f);
  auto reset = model_stream::load("LSTM", lstm_config(1, 1, 4), weights);
  auto manual = model_stream::load("LSTM", lstm_config(1, 1, 4), weights);
  const Signal x = model_stream::random_signal(1, 300, 31);
  model_stream::run(*reset, x, {300});
  model_stream::run(*manual, x, {300});

  // Reset at 48 kHz with blocks of 512 runs 47 whole blocks of silence (24064 samples) from where
  // the model stands; the initial states of the file are not reloaded.
  reset->Reset(48000.0, 512);
  // 24000 prewarm samples in blocks of 512 need ceil(46.875) = 47 blocks, so manual replays 47 x
  // 512 = 24064 silent samples.
  model_stream::run(*manual, model_stream::silence(1, 47 * 512), {512});
  const Signal next = model_stream::random_signal(1, 200, 37);
  // Both models must now produce identical output.
  EXPECT_EQ(model_stream::run(*reset, next, {64}), model_stream::run(*manual, next, {64}));
}

TEST(LSTM, ResetWithoutPrewarmLeavesTheStateAlone)
{
  const auto weights = model_stream::random_weights(weight_count(2, 1, 3, 1), 41, 1.5f);
  auto reset = model_stream::load("LSTM", lstm_config(2, 1, 3), weights);
  auto untouched = model_stream::load("LSTM", lstm_config(2, 1, 3), weights);
  const Signal x = model_stream::random_signal(1, 400, 43);
  const Signal before = model_stream::run(*reset, x, {100});
  model_stream::run(*untouched, x, {100});
  // With prewarm off, Reset runs no silence.
  reset->SetPrewarmOnReset(false);
  reset->Reset(48000.0, 512);
  // A model restarted from the file's initial states would repeat its first output.
  const Signal after = model_stream::run(*reset, x, {100});
  EXPECT_EQ(after, model_stream::run(*untouched, x, {100}));
  // The second pass starts from the state left by the first, so its output differs.
  EXPECT_NE(after, before);
}

TEST(LSTM, ProcessAllocatesNothing)
{
  auto model =
    model_stream::load("LSTM", lstm_config(2, 1, 32), model_stream::random_weights(weight_count(2, 1, 32, 1), 47));
  Signal x = model_stream::random_signal(1, 256, 53);
  Signal y = model_stream::silence(1, 256);
  double* in[] = {x[0].data()};
  double* out[] = {y[0].data()};
  // Counts heap allocations made while it lives; process on an already-loaded model is expected to
  // make none.
  AllocationCounter counter;
  model->process(in, out, 256);
  EXPECT_EQ(counter.count(), 0u);
}
