/*
 * Exercises nam::get_dsp through its two entry points, a prepared nam::dspData record and a parsed
 * JSON model file. Loads go against a stub architecture whose stub::probe() records what the
 * registered parser and create step received. failure_of catches one expected exception type and
 * returns its message. Runtime messages are compared whole, and the JSON library's messages only
 * by their start. The tests pin the order of checks: metadata and version come before the
 * architecture lookup, and the parser runs before the weights leave the record.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "nam/loader.h"
#include "stub_model.h"
#include "support/failure_of.h"

namespace
{
using nlohmann::json;

// Builds a record the stub loads, with version 0.7.0, the stub architecture and a 48 kHz rate;
// each test overrides one field to reach one particular check.
nam::dspData record(const json& config, std::vector<float> weights = {}, const std::string& version = "0.7.0")
{
  nam::dspData data;
  data.version = version;
  data.architecture = stub::kArchitecture;
  data.config = config;
  data.weights = std::move(weights);
  // The first test checks that this rate reaches both the parse and the create step unchanged.
  data.expected_sample_rate = 48000.0;
  return data;
}
} // namespace

TEST(Loader, RecordEntryBuildsThroughTheRegisteredParser)
{
  nam::dspData data = record({{"gain", 2.0}, {"weight_count", 3}}, {0.5f, -1.0f, 2.0f});
  // The parse counter keeps running across tests, so it is checked as a difference around one load
  // rather than as an absolute value.
  const int parses = stub::probe().parses;
  auto model = nam::get_dsp(data, nam::DspLoadOptions{});
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(stub::probe().parses, parses + 1);
  EXPECT_EQ(stub::probe().config, data.config);
  EXPECT_EQ(stub::probe().parse_rate, 48000.0);
  EXPECT_EQ(stub::probe().weights, (std::vector<float>{0.5f, -1.0f, 2.0f}));
  EXPECT_EQ(stub::probe().create_rate, 48000.0);
  EXPECT_EQ(model->_expected_sample_rate, 48000.0);
  // A freshly loaded model is expected to have prewarm-on-reset turned on under default options.
  EXPECT_TRUE(model->_prewarm_on_reset);

  // The weights were handed over, the rest of the record is as it was.
  EXPECT_TRUE(data.weights.empty());
  // Compared against a fresh literal, so a parser that edited the config in place would fail here.
  EXPECT_EQ(data.config, (json{{"gain", 2.0}, {"weight_count", 3}}));
  EXPECT_EQ(data.version, "0.7.0");
  EXPECT_EQ(data.architecture, stub::kArchitecture);
}

TEST(Loader, MetadataNumbersAreStoredWithTheirFlags)
{
  // Each row pairs a metadata value with the flags and numbers the model should hold. Null, a
  // non-object, an absent key or a null value all leave the flag false and the number 0. Integers
  // such as 12 and -18 are accepted and converted, and unrelated keys like "date" are ignored.
  const struct
  {
    const char* name;
    json metadata;
    bool has_loudness;
    double loudness;
    bool has_input;
    float input;
    bool has_output;
    float output;
  } cases[] = {
    {"null", json(), false, 0.0, false, 0.0f, false, 0.0f},
    {"array", json::array({1, 2}), false, 0.0, false, 0.0f, false, 0.0f},
    {"string", "loud", false, 0.0, false, 0.0f, false, 0.0f},
    {"number", 3.5, false, 0.0, false, 0.0f, false, 0.0f},
    {"empty object", json::object(), false, 0.0, false, 0.0f, false, 0.0f},
    {"null loudness", {{"loudness", nullptr}}, false, 0.0, false, 0.0f, false, 0.0f},
    {"loudness", {{"loudness", -27.16}}, true, -27.16, false, 0.0f, false, 0.0f},
    {"levels", {{"input_level_dbu", 12}, {"output_level_dbu", -3.25}}, false, 0.0, true, 12.0f, true, -3.25f},
    {"all and others", {{"loudness", -18}, {"input_level_dbu", 1.5}, {"output_level_dbu", 2}, {"date", "x"}},
     true, -18.0, true, 1.5f, true, 2.0f},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    nam::dspData data = record(json::object());
    // The record starts from an empty config, so any difference between rows comes from the
    // metadata alone.
    data.metadata = c.metadata;
    auto model = nam::get_dsp(data, nam::DspLoadOptions{});
    EXPECT_EQ(model->_has_loudness, c.has_loudness);
    EXPECT_EQ(model->_loudness, c.loudness);
    EXPECT_EQ(model->_has_input_level, c.has_input);
    EXPECT_EQ(model->_input_level, c.input);
    EXPECT_EQ(model->_has_output_level, c.has_output);
    EXPECT_EQ(model->_output_level, c.output);
  }
}

// Metadata is read before the architecture lookup: a bad value fails even an unknown architecture.
TEST(Loader, MalformedMetadataFailsBeforeTheArchitectureLookup)
{
  // Each value sits under a known key but is not a number, which the JSON library reports as
  // type_error 302.
  for (const json& metadata : {json{{"loudness", "loud"}}, json{{"input_level_dbu", true}},
                               json{{"output_level_dbu", json::array()}}})
  {
    SCOPED_TRACE(metadata.dump());
    nam::dspData data = record(json::object());
    // The architecture is unknown, so a runtime_error here would mean the lookup ran before the
    // metadata was read.
    data.architecture = "NoSuchArchitecture";
    data.metadata = metadata;
    const int parses = stub::probe().parses;
    const std::string error = failure_of<json::type_error>([&] { nam::get_dsp(data, nam::DspLoadOptions{}); });
    EXPECT_EQ(error.rfind("[json.exception.type_error.302] type must be number", 0), 0u) << error;
    // An unchanged parse count shows that no parser was reached.
    EXPECT_EQ(stub::probe().parses, parses);
  }
}

TEST(Loader, RecordEntryFailures)
{
  // The version check runs before the lookup, and the lookup matches names exactly, so lower-case
  // "wavenet" and the empty name both fail. In "create rejects" the config asks for 5 weights
  // while the record holds 2; parsing passes and the create step throws.
  const struct
  {
    const char* name;
    std::string version;
    std::string architecture;
    json config;
    std::string message;
  } cases[] = {
    {"unsupported version", "0.8.0", stub::kArchitecture, json::object(),
     "Model config is an unsupported version 0.8.0."},
    {"lower-case architecture", "0.7.0", "wavenet", json::object(),
     "No config parser registered for architecture: wavenet"},
    {"empty architecture", "0.7.0", "", json::object(), "No config parser registered for architecture: "},
    {"parser rejects", "0.7.0", stub::kArchitecture, {{"reject", true}}, "TestRecordingModel: config rejected"},
    {"create rejects", "0.7.0", stub::kArchitecture, {{"weight_count", 5}},
     "TestRecordingModel: wrong number of weights"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    nam::dspData data = record(c.config, {1.0f, 2.0f}, c.version);
    data.architecture = c.architecture;
    EXPECT_EQ(failure_of<std::runtime_error>([&] { nam::get_dsp(data, nam::DspLoadOptions{}); }), c.message);
  }
}

// A parser rejection leaves the weights in the record. A failure in create comes after they have
// already been moved out to the probe.
TEST(Loader, WeightsLeaveTheRecordOnlyOnceTheParserAccepted)
{
  nam::dspData rejected = record({{"reject", true}}, {1.0f, 2.0f});
  EXPECT_THROW(nam::get_dsp(rejected, nam::DspLoadOptions{}), std::runtime_error);
  EXPECT_EQ(rejected.weights, (std::vector<float>{1.0f, 2.0f}));

  nam::dspData failed_create = record({{"weight_count", 5}}, {1.0f, 2.0f});
  EXPECT_THROW(nam::get_dsp(failed_create, nam::DspLoadOptions{}), std::runtime_error);
  EXPECT_TRUE(failed_create.weights.empty());
  EXPECT_EQ(stub::probe().weights, (std::vector<float>{1.0f, 2.0f}));
}

TEST(Loader, ObjectEntryReadsEveryField)
{
  // Arguments: config, weight list, sample rate.
  json file = stub::model_file({{"gain", 3}, {"weight_count", 2}}, {0.25f, 4.0f}, 44100.0);
  file["metadata"] = {{"loudness", -20.5}, {"output_level_dbu", 7}};
  auto model = nam::get_dsp(file, nam::DspLoadOptions{});
  EXPECT_EQ(stub::probe().config, file["config"]);
  EXPECT_EQ(stub::probe().parse_rate, 44100.0);
  EXPECT_EQ(stub::probe().weights, (std::vector<float>{0.25f, 4.0f}));
  EXPECT_EQ(model->_expected_sample_rate, 44100.0);
  EXPECT_TRUE(model->_has_loudness);
  EXPECT_EQ(model->_loudness, -20.5);
  EXPECT_FALSE(model->_has_input_level);
  EXPECT_TRUE(model->_has_output_level);
  EXPECT_EQ(model->_output_level, 7.0f);

  // Without "sample_rate" the parser and create see -1.
  nam::get_dsp(stub::model_file(json::object()), nam::DspLoadOptions{});
  EXPECT_EQ(stub::probe().parse_rate, -1.0);
  EXPECT_EQ(stub::probe().create_rate, -1.0);
}

TEST(Loader, ObjectEntryFailures)
{
  enum class Kind
  {
    Runtime,
    OutOfRange,
    Type
  };
  // Drops one key from an otherwise loadable file.
  const auto without = [](const char* key) {
    json file = stub::model_file(json::object());
    file.erase(key);
    return file;
  };
  // Overwrites one key of an otherwise loadable file with the given value.
  const auto with = [](const char* key, json value) {
    json file = stub::model_file(json::object());
    file[key] = std::move(value);
    return file;
  };
  // Both the version and the weights are wrong here; the expected message shows the version check
  // comes first.
  json unsupported_without_weights = without("weights");
  unsupported_without_weights["version"] = "0.4.0";

  const struct
  {
    const char* name;
    json file;
    Kind kind;
    std::string message; // a prefix for the JSON library's errors
  } cases[] = {
    {"no version", without("version"), Kind::OutOfRange, "[json.exception.out_of_range.403] key 'version' not found"},
    {"no config", without("config"), Kind::OutOfRange, "[json.exception.out_of_range.403] key 'config' not found"},
    {"no architecture", without("architecture"), Kind::OutOfRange,
     "[json.exception.out_of_range.403] key 'architecture' not found"},
    {"no weights", without("weights"), Kind::Runtime, "Corrupted model file is missing weights."},
    {"version checked before weights", unsupported_without_weights, Kind::Runtime,
     "Model config is an unsupported version 0.4.0."},
    {"not an object", json::array({1}), Kind::Type, "[json.exception.type_error.304]"},
    {"version a number", with("version", 7), Kind::Type, "[json.exception.type_error.302]"},
    {"architecture a number", with("architecture", 1), Kind::Type, "[json.exception.type_error.302]"},
    {"weights an object", with("weights", json::object()), Kind::Type, "[json.exception.type_error.302]"},
    {"weights with a string", with("weights", json::array({1, "2"})), Kind::Type, "[json.exception.type_error.302]"},
    {"weights with a boolean", with("weights", json::array({true})), Kind::Type, "[json.exception.type_error.302]"},
    {"null sample rate", with("sample_rate", nullptr), Kind::Type, "[json.exception.type_error.302]"},
    {"string sample rate", with("sample_rate", "48000"), Kind::Type, "[json.exception.type_error.302]"},
    {"unknown architecture", with("architecture", "wavenet"), Kind::Runtime,
     "No config parser registered for architecture: wavenet"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const auto load = [&] { nam::get_dsp(c.file, nam::DspLoadOptions{}); };
    std::string error;
    switch (c.kind)
    {
    case Kind::Runtime: error = failure_of<std::runtime_error>(load); break;
    case Kind::OutOfRange: error = failure_of<json::out_of_range>(load); break;
    case Kind::Type: error = failure_of<json::type_error>(load); break;
    }
    // rfind(prefix, 0) returns 0 only when the error starts with the prefix, since the JSON
    // library appends detail after its id.
    if (c.kind == Kind::Runtime)
      EXPECT_EQ(error, c.message);
    else
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

// The object entry checks the version and hands on to the record entry, which checks it again.
TEST(Loader, PartialVersionWarnsOncePerCheck)
{
  // 0.7.1 is partially supported: the loader prints this line to stderr and carries on.
  const std::string line = "Model config is a partially-supported version 0.7.1. Continuing with partial support.\n";

  testing::internal::CaptureStderr();
  // The object entry gives two copies, one from each version check.
  nam::get_dsp(stub::model_file(json::object(), {}, std::nullopt, "0.7.1"), nam::DspLoadOptions{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);

  nam::dspData data = record(json::object(), {}, "0.7.1");
  testing::internal::CaptureStderr();
  nam::get_dsp(data, nam::DspLoadOptions{});
  // The record entry checks once, so one line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);

  testing::internal::CaptureStderr();
  nam::get_dsp(stub::model_file(json::object()), nam::DspLoadOptions{});
  // The file's default version prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
