/*
 * Tests the SlimmableContainer, a model that loads several submodels through the architecture
 * registry, picks one by a size setting and forwards processing to it. Submodels are recording
 * stubs, so each test can read back their gain, resets, prewarms, processed blocks and overlaps.
 * Helpers build container files, load one while keeping both the owning pointer and a typed
 * reference, and run single frames. The tests cover size selection, which submodel each Reset and
 * switch prepares, forwarding, allocation-free processing, destruction order, load errors and
 * sample-rate rules. The last three tests set a control thread that switches sizes against an
 * audio thread that processes, using Gate to order them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "nam/container.h"
#include "nam/loader.h"
#include "stub_model.h"
#include "support/alloc_counter.h"

namespace
{
using nam::container::ContainerModel;
using nlohmann::json;

json submodel(double max_value, const json& model)
{
  return {{"max_value", max_value}, {"model", model}};
}

json container_file(const json& submodels, std::optional<double> sample_rate = 48000.0)
{
  // Builds the container JSON with an empty weight list; sample_rate is written only when given,
  // so std::nullopt yields a container with no rate.
  json file{{"version", "0.7.0"},
            {"architecture", "SlimmableContainer"},
            {"config", {{"submodels", submodels}}},
            {"weights", json::array()}};
  if (sample_rate)
    file["sample_rate"] = *sample_rate;
  return file;
}

// A braced list of one JSON value would be read as that value, not as a one-entry array.
json container_file(std::initializer_list<json> submodels, std::optional<double> sample_rate = 48000.0)
{
  return container_file(json(std::vector<json>(submodels)), sample_rate);
}

// The shape of every embedded model file: a small model below 0.5, a large one from 0.5 up.
json two_size_file()
{
  // Gains 0.5 and 2.0 let one processed frame tell which submodel ran, and prewarm lengths 100 and
  // 6000 show which submodel's prewarm the container reports.
  return container_file({submodel(0.5, stub::model_file({{"gain", 0.5}, {"prewarm_samples", 100}}, {}, 48000.0)),
                         submodel(1.0, stub::model_file({{"gain", 2.0}, {"prewarm_samples", 6000}}, {}, 48000.0))});
}

// The owning pointer plus a reference into the same object; the reference is valid only while
// model lives.
struct Loaded
{
  std::unique_ptr<nam::DSP> model;
  ContainerModel& container;
  stub::RecordingModel& sub(std::size_t i)
  {
    // at throws on a bad index, and the reference cast throws std::bad_cast if the submodel is not
    // a recording stub.
    return dynamic_cast<stub::RecordingModel&>(*container._submodels.at(i).model);
  }
};

Loaded load(const json& file)
{
  auto model = nam::get_dsp(file, nam::DspLoadOptions{});
  auto* container = dynamic_cast<ContainerModel*>(model.get());
  if (container == nullptr)
    throw std::logic_error("not a container");
  return {std::move(model), *container};
}

// Output of one frame of 1.0: the gain of the submodel that processed it.
double run_one_frame(nam::DSP& model)
{
  // One channel each way, one sample of 1.0.
  double in = 1.0, out = 0.0;
  double* input[] = {&in};
  double* output[] = {&out};
  model.process(input, output, 1);
  return out;
}

// Whatever the load throws: the JSON library's errors and ours share no base but std::exception.
std::string load_error(const json& file)
{
  // Returns "no exception" when the load succeeds, so a test comparing messages still fails.
  try
  {
    nam::get_dsp(file, nam::DspLoadOptions{});
  }
  catch (const std::exception& e)
  {
    return e.what();
  }
  return "no exception";
}

// A gate one thread waits at until another opens it.
class Gate
{
public:
  void open()
  {
    // Setting the flag under the lock keeps a waiter from checking it between the change and the
    // notify.
    std::lock_guard<std::mutex> lock(_mutex);
    _open = true;
    _changed.notify_all();
  }
  void wait()
  {
    std::unique_lock<std::mutex> lock(_mutex);
    // The predicate returns at once if the gate opened before wait was called, and ignores
    // spurious wakeups.
    _changed.wait(lock, [this] { return _open; });
  }
  bool wait_for(std::chrono::milliseconds timeout)
  {
    std::unique_lock<std::mutex> lock(_mutex);
    // False on timeout, so a test can fail instead of hanging.
    return _changed.wait_for(lock, timeout, [this] { return _open; });
  }

private:
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _open = false;
};
} // namespace

TEST(Container, LoadsSubmodelsThroughTheRegistry)
{
  Loaded loaded = load(two_size_file());
  ASSERT_EQ(loaded.container._submodels.size(), 2u);
  EXPECT_EQ(loaded.container._submodels[0].max_value, 0.5);
  EXPECT_EQ(loaded.container._submodels[1].max_value, 1.0);
  EXPECT_EQ(loaded.sub(0).gain, 0.5f);
  EXPECT_EQ(loaded.sub(1).gain, 2.0f);
  // A freshly loaded container runs the last submodel.
  EXPECT_EQ(loaded.container._active_index.load(), 1u);
  // Breakpoints are the limits of every submodel but the last.
  EXPECT_EQ(loaded.container.GetSlimmableSizeBreakpoints(), std::vector<double>{0.5});
  EXPECT_EQ(loaded.container._in_channels, 1);
  EXPECT_EQ(loaded.container._out_channels, 1);
  EXPECT_EQ(loaded.container._expected_sample_rate, 48000.0);
  // Nothing is prepared until the host prepares.
  EXPECT_TRUE(loaded.sub(0).resets.empty());
  EXPECT_TRUE(loaded.sub(1).resets.empty());
}

// The plug-in's own path: a filled record, loudness in the metadata, no weights.
TEST(Container, LoadsFromARecordWithMetadata)
{
  const json file = two_size_file();
  nam::dspData data;
  data.version = "0.7.0";
  data.architecture = "SlimmableContainer";
  data.config = file["config"];
  data.metadata = {{"loudness", -17.5}, {"gain", 3.0}, {"date", {{"year", 2024}}}};
  data.expected_sample_rate = 48000.0;
  auto model = nam::get_dsp(data, nam::DspLoadOptions{});
  auto* container = dynamic_cast<ContainerModel*>(model.get());
  ASSERT_NE(container, nullptr);
  EXPECT_TRUE(container->_has_loudness);
  EXPECT_EQ(container->_loudness, -17.5);
  EXPECT_EQ(container->_submodels.size(), 2u);
  // Loading leaves the caller's config untouched.
  EXPECT_EQ(data.config, file["config"]);
}

TEST(Container, SizeChoosesTheFirstSubmodelWhoseLimitIsAbove)
{
  // The index is the first submodel whose max_value is strictly above the size, else the last:
  // 0.4999 picks 0 but 0.5 picks 1, and NaN compares false with every limit and so falls through
  // to the last.
  const struct
  {
    double size;
    std::size_t index;
  } steps[] = {
    {0.3, 0},
    {0.5, 1},
    {0.4999, 0},
    {2.0, 1},
    {0.0, 0},
    {1.0, 1},
    {-1.0, 0},
    {std::numeric_limits<double>::quiet_NaN(), 1},
    {-std::numeric_limits<double>::infinity(), 0},
    {std::numeric_limits<double>::infinity(), 1},
  };
  Loaded loaded = load(two_size_file());
  // Reset first, so each switch prepares with real settings.
  loaded.container.Reset(48000.0, 64);
  for (const auto& step : steps)
  {
    SCOPED_TRACE(step.size);
    loaded.container.SetSlimmableSize(step.size);
    EXPECT_EQ(loaded.container._active_index.load(), step.index);
    // A frame of 1.0 returns the gain of whichever submodel processed it.
    EXPECT_EQ(run_one_frame(loaded.container), step.index == 0 ? 0.5 : 2.0);
  }
}

TEST(Container, OneSubmodelServesEverySize)
{
  Loaded loaded = load(container_file({submodel(1.0, stub::model_file({{"gain", 3.0}}))}));
  EXPECT_TRUE(loaded.container.GetSlimmableSizeBreakpoints().empty());
  // No size changes the index here, and an unchanged index never resets the submodel.
  for (double size : {0.0, 0.5, 1.0, 7.0})
  {
    loaded.container.SetSlimmableSize(size);
    EXPECT_EQ(loaded.container._active_index.load(), 0u);
  }
  EXPECT_TRUE(loaded.sub(0).resets.empty());

  Loaded three = load(container_file({submodel(0.25, stub::model_file(json::object())),
                                      submodel(0.75, stub::model_file(json::object())),
                                      submodel(1.5, stub::model_file(json::object()))}));
  EXPECT_EQ(three.container.GetSlimmableSizeBreakpoints(), (std::vector<double>{0.25, 0.75}));
}

TEST(Container, ResetPreparesOnlyTheActiveSubmodel)
{
  Loaded loaded = load(two_size_file());
  // The prewarm length reported is the active submodel's: 6000 now, 100 after the switch below.
  EXPECT_EQ(loaded.container.GetPrewarmSamples(), 6000);
  // Reset records rate and buffer size for later switches, then prepares only the active submodel;
  // 11 blocks of 512 cover only 5632 of its 6000 samples, so 12 are run.
  loaded.container.Reset(48000.0, 512);
  EXPECT_TRUE(loaded.container._has_external_sample_rate);
  EXPECT_EQ(loaded.container._external_sample_rate, 48000.0);
  EXPECT_EQ(loaded.container._max_buffer_size, 512);
  EXPECT_TRUE(loaded.sub(0).resets.empty());
  EXPECT_EQ(loaded.sub(0).processed_blocks, 0);
  EXPECT_EQ(loaded.sub(1).resets, (std::vector<std::pair<double, int>>{{48000.0, 512}}));
  EXPECT_EQ(loaded.sub(1).prewarms, 1);
  EXPECT_EQ(loaded.sub(1).processed_blocks, 12); // 6000 samples in whole blocks of 512

  // A switch prepares the chosen submodel with the recorded rate and size; a later Reset again
  // touches only the one that is active.
  loaded.container.SetSlimmableSize(0.3);
  EXPECT_EQ(loaded.container.GetPrewarmSamples(), 100);
  EXPECT_EQ(loaded.sub(0).resets, (std::vector<std::pair<double, int>>{{48000.0, 512}}));
  loaded.container.Reset(96000.0, 128);
  EXPECT_EQ(loaded.sub(0).resets, (std::vector<std::pair<double, int>>{{48000.0, 512}, {96000.0, 128}}));
  EXPECT_EQ(loaded.sub(1).resets.size(), 1u);

  // Switching to the size already running prepares nothing.
  loaded.container.SetSlimmableSize(0.1);
  EXPECT_EQ(loaded.sub(0).resets.size(), 2u);

  // The submodel left behind is prepared again, with the latest settings, when chosen again.
  loaded.container.SetSlimmableSize(1.0);
  EXPECT_EQ(loaded.sub(1).resets, (std::vector<std::pair<double, int>>{{48000.0, 512}, {96000.0, 128}}));
}

TEST(Container, SwitchOnANeverResetContainerUsesTheExpectedRateAndSizeZero)
{
  Loaded loaded = load(two_size_file());
  // Without any Reset, the switch prepares with the container's expected rate and a buffer size of
  // 0.
  loaded.container.SetSlimmableSize(0.3);
  EXPECT_EQ(loaded.sub(0).resets, (std::vector<std::pair<double, int>>{{48000.0, 0}}));
  // Its prewarm then works in blocks of 4096.
  EXPECT_EQ(loaded.sub(0)._max_buffer_size, 4096);
  EXPECT_EQ(loaded.sub(0).processed_blocks, 1);
  EXPECT_FALSE(loaded.container._has_external_sample_rate);

  Loaded unrated = load(container_file({submodel(0.5, stub::model_file(json::object(), {}, 44100.0)),
                                        submodel(1.0, stub::model_file(json::object()))},
                                       std::nullopt));
  // With no container rate, the switch passes -1.0, not the submodel's own 44100.
  unrated.container.SetSlimmableSize(0.2);
  EXPECT_EQ(unrated.sub(0).resets, (std::vector<std::pair<double, int>>{{-1.0, 0}}));
}

TEST(Container, PrewarmOnResetReachesEverySubmodel)
{
  Loaded loaded = load(two_size_file());
  // The flag is pushed to every submodel at once, so later switches also skip prewarm.
  loaded.container.SetPrewarmOnReset(false);
  EXPECT_FALSE(loaded.container._prewarm_on_reset);
  EXPECT_FALSE(loaded.sub(0)._prewarm_on_reset);
  EXPECT_FALSE(loaded.sub(1)._prewarm_on_reset);
  loaded.container.Reset(48000.0, 256);
  loaded.container.SetSlimmableSize(0.2);
  EXPECT_EQ(loaded.sub(0).prewarms, 0);
  EXPECT_EQ(loaded.sub(1).prewarms, 0);
  EXPECT_EQ(loaded.sub(0).processed_blocks + loaded.sub(1).processed_blocks, 0);
}

TEST(Container, ForwardsToTheActiveSubmodel)
{
  Loaded loaded = load(two_size_file());
  loaded.container.Reset(48000.0, 8);

  std::vector<double> in(8, 1.0), out(8, 0.0);
  double* input[] = {in.data()};
  double* output[] = {out.data()};
  loaded.container.process(input, output, 8);
  // The pointer arrays reach the submodel unchanged.
  EXPECT_EQ(loaded.sub(1).last_input, input);
  EXPECT_EQ(loaded.sub(1).last_output, output);
  EXPECT_EQ(out, std::vector<double>(8, 2.0));

  const int blocks = loaded.sub(1).processed_blocks;
  // prewarm goes to the active submodel only; its count becomes 2 because Reset already prewarmed
  // once.
  loaded.container.prewarm();
  EXPECT_EQ(loaded.sub(1).prewarms, 2);
  EXPECT_GT(loaded.sub(1).processed_blocks, blocks);
  EXPECT_EQ(loaded.sub(0).prewarms, 0);
}

TEST(Container, ProcessAllocatesNothing)
{
  Loaded loaded = load(two_size_file());
  loaded.container.Reset(48000.0, 64);
  std::vector<double> in(64, 0.25), out(64, 0.0);
  double* input[] = {in.data()};
  double* output[] = {out.data()};
  // Created after Reset, so only the ten process calls are measured.
  AllocationCounter counter;
  for (int i = 0; i < 10; ++i)
    loaded.container.process(input, output, 64);
  EXPECT_EQ(counter.count(), 0u);
}

TEST(Container, SubmodelsAreDestroyedLastFirst)
{
  {
    Loaded loaded = load(container_file({submodel(0.2, stub::model_file({{"gain", 1.0}})),
                                         submodel(0.6, stub::model_file({{"gain", 2.0}})),
                                         submodel(1.0, stub::model_file({{"gain", 3.0}}))}));
    // Cleared after loading, so only the entries added as the three stubs are destroyed at the end
    // of this scope remain.
    stub::probe().destroyed.clear();
  }
  // The reverse of load order: the highest limit goes first.
  EXPECT_EQ(stub::probe().destroyed, (std::vector<float>{3.0f, 2.0f, 1.0f}));
}

TEST(Container, RejectedFiles)
{
  // Rated at 48 kHz, matching the default container rate, so only the defect a row names fails.
  const json model = stub::model_file(json::object(), {}, 48000.0);
  const json bad_version = stub::model_file(json::object(), {}, 48000.0, "0.9.0");
  json lower_case_wavenet = stub::model_file(json::object());
  lower_case_wavenet["architecture"] = "wavenet";
  json weightless = stub::model_file(json::object());
  weightless.erase("weights");
  json without_submodels = container_file(json::array());
  without_submodels["config"] = json::object();
  json null_config = container_file(json::array());
  null_config["config"] = nullptr;
  json array_config = container_file(json::array());
  array_config["config"] = json::array();

  // Each row is a file the loader must reject with this message; messages starting with "[json."
  // are matched as prefixes, the rest exactly. Rate mismatches print both rates with six
  // significant digits, so 123456.7 shows as 123457 and 1e6 as 1e+06. The nested version error
  // wins over the equal limits in the same file, so submodels are loaded before their limits are
  // compared.
  const struct
  {
    const char* name;
    json file;
    std::string message; // a prefix for the JSON library's errors
  } cases[] = {
    {"empty list", container_file(json::array()), "SlimmableContainer: 'submodels' must be a non-empty array"},
    {"no list", without_submodels, "SlimmableContainer: 'submodels' must be a non-empty array"},
    {"null config", null_config, "SlimmableContainer: 'submodels' must be a non-empty array"},
    {"list an object", container_file(json::object({{"a", 1}})),
     "SlimmableContainer: 'submodels' must be a non-empty array"},
    {"config an array", array_config, "[json.exception.type_error.305]"},
    {"equal limits", container_file({submodel(0.5, model), submodel(0.5, model), submodel(1.0, model)}),
     "ContainerModel: submodels must be sorted by ascending max_value"},
    {"falling limits", container_file({submodel(1.0, model), submodel(0.5, model)}),
     "ContainerModel: submodels must be sorted by ascending max_value"},
    {"last below one", container_file({submodel(0.3, model), submodel(0.9, model)}),
     "ContainerModel: last submodel max_value must be >= 1.0"},
    {"rate mismatch", container_file({submodel(1.0, stub::model_file(json::object(), {}, 44100.0))}),
     "ContainerModel: submodel sample rate mismatch (expected 48000, got 44100)"},
    {"six significant digits",
     container_file({submodel(0.5, model), submodel(1.0, stub::model_file(json::object(), {}, 123456.7))}),
     "ContainerModel: submodel sample rate mismatch (expected 48000, got 123457)"},
    {"large rate", container_file({submodel(1.0, stub::model_file(json::object(), {}, 48000.0))}, 1e6),
     "ContainerModel: submodel sample rate mismatch (expected 1e+06, got 48000)"},
    // The caller hands the container one channel each way: a wider submodel would run past them.
    {"two outputs", container_file({submodel(1.0, stub::model_file({{"out_channels", 2}}, {}, 48000.0))}),
     "ContainerModel: submodel 0 has 1 input and 2 output channels (a container takes 1 and gives 1)"},
    {"a smaller size with two inputs",
     container_file({submodel(0.5, stub::model_file({{"in_channels", 2}}, {}, 48000.0)), submodel(1.0, model)}),
     "ContainerModel: submodel 0 has 2 input and 1 output channels (a container takes 1 and gives 1)"},
    {"nested version, checked before ordering",
     container_file({submodel(0.5, model), submodel(0.5, bad_version)}),
     "Model config is an unsupported version 0.9.0."},
    {"nested architecture", container_file({submodel(1.0, lower_case_wavenet)}),
     "No config parser registered for architecture: wavenet"},
    {"nested without weights", container_file({submodel(1.0, weightless)}), "Corrupted model file is missing weights."},
    {"nested parser error", container_file({submodel(1.0, stub::model_file({{"reject", true}}))}),
     "TestRecordingModel: config rejected"},
    {"entry without max_value", container_file({json{{"model", model}}}),
     "[json.exception.out_of_range.403] key 'max_value' not found"},
    {"entry without model", container_file({json{{"max_value", 1.0}}}),
     "[json.exception.out_of_range.403] key 'model' not found"},
    {"entry a number", container_file({1.0}), "[json.exception.type_error.304]"},
    {"max_value a string", container_file({json{{"max_value", "1.0"}, {"model", model}}}),
     "[json.exception.type_error.302]"},
    {"max_value a boolean", container_file({json{{"max_value", true}, {"model", model}}}),
     "[json.exception.type_error.302]"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string error = load_error(c.file);
    // Library messages carry details after the code, so only their start is compared.
    if (c.message.rfind("[json.", 0) == 0)
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    else
      EXPECT_EQ(error, c.message);
  }

  // The constructor keeps its own test for callers other than the loader.
  try
  {
    // Built directly, this meets the constructor's own empty check, which the loader's array check
    // would otherwise stop first.
    ContainerModel empty({}, 48000.0);
    ADD_FAILURE() << "empty container built";
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_STREQ(e.what(), "ContainerModel: no submodels provided");
  }
}

TEST(Container, AcceptedRateCombinations)
{
  const json rated_44100 = stub::model_file(json::object(), {}, 44100.0);
  const json rated_96000 = stub::model_file(json::object(), {}, 96000.0);
  const json unrated = stub::model_file(json::object());
  // No container rate: any submodel rates; a container rate: submodels without one.
  EXPECT_NO_THROW(load(container_file({submodel(0.5, rated_44100), submodel(1.0, rated_96000)}, std::nullopt)));
  // A last limit of 2.0 passes: the last only needs to be at least 1.0.
  EXPECT_NO_THROW(load(container_file({submodel(0.5, unrated), submodel(2.0, unrated)}, 48000.0)));
}

// A nested file at a partially supported version is checked twice (object entry, then record entry).
TEST(Container, NestedPartialVersionWarnsTwicePerSubmodel)
{
  // The warning goes to stderr, once for each check of the nested file.
  const std::string line = "Model config is a partially-supported version 0.7.1. Continuing with partial support.\n";
  const json file = container_file({submodel(0.5, stub::model_file(json::object(), {}, std::nullopt, "0.7.1")),
                                    submodel(1.0, stub::model_file(json::object()))});
  testing::internal::CaptureStderr();
  load(file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
}

// The audio thread never waits for a size change, even one stuck inside a submodel's Reset.
TEST(Container, ProcessDoesNotWaitForASizeChange)
{
  Loaded loaded = load(two_size_file());
  loaded.container.Reset(48000.0, 16);
  Gate reset_entered, reset_may_finish;
  // The control thread's reset of submodel 0 stops here until the test lets it go.
  loaded.sub(0).on_reset = [&] {
    reset_entered.open();
    reset_may_finish.wait();
  };
  std::thread control([&] { loaded.container.SetSlimmableSize(0.1); });
  // Audio starts only once the switch is inside the reset, so the frame runs in the middle of the
  // switch.
  ASSERT_TRUE(reset_entered.wait_for(std::chrono::seconds(10)));

  auto audio = std::async(std::launch::async, [&] { return run_one_frame(loaded.container); });
  const bool finished = audio.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Opened before asserting, so the control thread can finish and be joined; a joinable
  // std::thread left behind by an early return would call std::terminate.
  reset_may_finish.open();
  control.join();
  ASSERT_TRUE(finished);
  // The block ran on the submodel that was active until the new one was prepared.
  EXPECT_EQ(audio.get(), 2.0);
  // Once the reset ends, the switch completes and submodel 0 becomes active.
  EXPECT_EQ(loaded.container._active_index.load(), 0u);
}

// Switching away from a submodel and back while the audio thread is still inside a block of it:
// the reset of that submodel waits until the block is over.
TEST(Container, SwitchingBackWithinABlockWaitsForTheBlock)
{
  Loaded loaded = load(two_size_file());
  loaded.container.Reset(48000.0, 16);
  Gate block_entered, block_may_finish;
  // hold lets frames after the release pass through without stopping.
  std::atomic<bool> hold{true};
  loaded.sub(1).on_process = [&] {
    if (!hold)
      return;
    block_entered.open();
    block_may_finish.wait();
  };
  auto audio = std::async(std::launch::async, [&] { return run_one_frame(loaded.container); });
  ASSERT_TRUE(block_entered.wait_for(std::chrono::seconds(10)));

  loaded.container.SetSlimmableSize(0.2); // away: prepares submodel 0, which nobody runs
  EXPECT_EQ(loaded.sub(0).resets.size(), 1u);
  std::atomic<bool> switched_back{false};
  std::thread control([&] {
    loaded.container.SetSlimmableSize(0.8); // back to the submodel the block is still inside
    switched_back = true;
  });
  // Gives the switch back time to run; it must still be waiting, with submodel 1 not yet reset
  // again.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(switched_back);
  EXPECT_EQ(loaded.sub(1).resets.size(), 1u);

  // Cleared before opening, so any later process call on submodel 1 returns at once.
  hold = false;
  block_may_finish.open();
  EXPECT_EQ(audio.get(), 2.0);
  control.join();
  EXPECT_TRUE(switched_back);
  EXPECT_EQ(loaded.sub(1).resets.size(), 2u);
  // The stub's overlaps count stays at zero: its second reset came only after the block ended.
  EXPECT_EQ(loaded.sub(1).overlaps, 0);
  EXPECT_EQ(loaded.container._active_index.load(), 1u);
}

// An audio thread running blocks while a control thread switches sizes as fast as it can: no
// submodel is ever reset while it processes, and every block runs on a prepared submodel.
TEST(Container, RapidSwitchingNeverResetsARunningSubmodel)
{
  Loaded loaded = load(container_file({submodel(0.5, stub::model_file({{"gain", 0.5}})),
                                       submodel(1.0, stub::model_file({{"gain", 2.0}}))}));
  loaded.container.Reset(48000.0, 32);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::vector<double> in(32, 1.0), out(32, 0.0);
    double* input[] = {in.data()};
    double* output[] = {out.data()};
    while (!stop)
    {
      loaded.container.process(input, output, 32);
      // Any output other than one of the two gains fails the test.
      if (out[0] != 0.5 && out[0] != 2.0)
        ADD_FAILURE() << "block produced " << out[0];
      blocks++;
    }
  });
  // Switch only once the audio thread runs, or a loaded machine can finish before it starts.
  while (blocks.load() == 0)
    std::this_thread::yield();
  // Each iteration picks the other submodel, so every call is a real switch.
  for (int i = 0; i < 20000; ++i)
    loaded.container.SetSlimmableSize(i % 2 == 0 ? 0.25 : 0.75);
  stop = true;
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_EQ(loaded.sub(0).overlaps, 0);
  EXPECT_EQ(loaded.sub(1).overlaps, 0);
  // One reset from the first Reset plus one for each switch: 1 + 20000.
  EXPECT_EQ(loaded.sub(0).resets.size() + loaded.sub(1).resets.size(), 20001u);
}
