/*
 * Tests nam::verify_config_version and nam::ParseVersion. check wraps one verify call in a stderr
 * capture and keeps any runtime_error text, so each row of a version table can be judged silent,
 * warning once on stderr, or unsupported with an exact message. Other tests pin ParseVersion's
 * results and exception texts, check that an out_of_range leaving verify does not block the next
 * call, and run eight threads verifying at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "nam/version.h"

namespace
{
enum class Support
{
  Silent,
  Warns,
  Unsupported
};

std::string warning_line(const std::string& version)
{
  return "Model config is a partially-supported version " + version + ". Continuing with partial support.\n";
}

// The outcome of one check: what it printed and what it threw.
struct Outcome
{
  std::string stderr_text;
  std::string error;
  bool threw_runtime_error = false;
};

Outcome check(const std::string& version)
{
  Outcome outcome;
  // The capture is ended after the try, so it closes whether verify returned or threw
  // runtime_error; only runtime_error is caught, so any other exception leaves check.
  testing::internal::CaptureStderr();
  try
  {
    nam::verify_config_version(version);
  }
  catch (const std::runtime_error& e)
  {
    outcome.threw_runtime_error = true;
    outcome.error = e.what();
  }
  outcome.stderr_text = testing::internal::GetCapturedStderr();
  return outcome;
}
} // namespace

TEST(VersionRules, TableOfVersions)
{
  // Under major 0, minor 5 or 6 passes with any patch, 0.7.0 passes, a 0.7 patch above 0 warns,
  // and minor 8, minor 4 or below, or major 1 is refused; anything but three dot-separated runs of
  // ASCII digits is refused too, while leading zeros are read as numbers, so 0.7. followed by
  // 300000 zeros is patch 0 and passes silently.
  const struct
  {
    std::string version;
    Support expected;
  } cases[] = {
    {"0.5.0", Support::Silent},
    {"0.6.3", Support::Silent},
    {"0.7.0", Support::Silent},
    {"0.5.99", Support::Silent},
    {"00.07.00", Support::Silent},
    {"0.7.1", Support::Warns},
    {"0.7.12", Support::Warns},
    {"0.8.0", Support::Unsupported},
    {"1.0.0", Support::Unsupported},
    {"1.5.0", Support::Unsupported},
    {"0.4.9", Support::Unsupported},
    {"0.0.0", Support::Unsupported},
    {"0.7", Support::Unsupported},
    {"0.7.0-beta", Support::Unsupported},
    {"v0.7.0", Support::Unsupported},
    {"0.7.0 ", Support::Unsupported},
    {"0.7.0\n", Support::Unsupported},
    {" 0.7.0", Support::Unsupported},
    {"", Support::Unsupported},
    {"0..7.0", Support::Unsupported},
    {"0.7.", Support::Unsupported},
    {".7.0", Support::Unsupported},
    {"0.7.0.1", Support::Unsupported},
    {"0.\xd9\xa7.0", Support::Unsupported}, // an Arabic-Indic seven is no ASCII digit
    {"0.7." + std::string(300000, '0'), Support::Silent},
    {"0.7.0" + std::string(300000, '9') + "x", Support::Unsupported},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE("version \"" + c.version + "\"");
    const Outcome outcome = check(c.version);
    switch (c.expected)
    {
    case Support::Silent:
      EXPECT_FALSE(outcome.threw_runtime_error) << outcome.error;
      EXPECT_EQ(outcome.stderr_text, "");
      break;
    case Support::Warns:
      EXPECT_FALSE(outcome.threw_runtime_error) << outcome.error;
      EXPECT_EQ(outcome.stderr_text, warning_line(c.version));
      break;
    case Support::Unsupported:
      EXPECT_TRUE(outcome.threw_runtime_error);
      // Refusals name the version exactly as given, trailing space or newline included, and print
      // nothing.
      EXPECT_EQ(outcome.error, "Model config is an unsupported version " + c.version + ".");
      EXPECT_EQ(outcome.stderr_text, "");
      break;
    }
  }
}

// A hostile file's version of a few hundred thousand digits used to overflow the stack.
TEST(VersionRules, AVeryLongNumberIsOutOfRangeNotACrash)
{
  // A patch of 300000 sevens fits the pattern but not an int, so verify lets the parser's
  // out_of_range through instead of its runtime_error; a patch of zeros, as in the table, parses
  // as 0.
  EXPECT_THROW(nam::verify_config_version("0.7." + std::string(300000, '7')), std::out_of_range);
}

TEST(VersionRules, ParseVersionAcceptsWhatStoiAccepts)
{
  // Each component is read the way std::stoi reads it: leading whitespace and a plus sign are
  // skipped and reading stops at the first non-digit, so "1x.2y.3z" gives 1, 2, 3, and anything
  // after the third component is ignored.
  const struct
  {
    std::string text;
    int major, minor, patch;
  } cases[] = {
    {"0.7.0", 0, 7, 0},
    {"1.2.3.4", 1, 2, 3},
    {"00.07.00", 0, 7, 0},
    {" 1. 2. 3", 1, 2, 3},
    {"+1.2.3", 1, 2, 3},
    {"1x.2y.3z", 1, 2, 3},
    {"12.34.56\ntrailing", 12, 34, 56},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.text);
    const nam::Version v = nam::ParseVersion(c.text);
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.minor, c.minor);
    EXPECT_EQ(v.patch, c.patch);
  }
}

TEST(VersionRules, ParseVersionErrors)
{
  enum class Kind
  {
    InvalidArgument,
    OutOfRange
  };
  const struct
  {
    std::string text;
    Kind kind;
    std::string message;
  } cases[] = {
    {"1.2", Kind::InvalidArgument, "Invalid version string: 1.2"},
    {"", Kind::InvalidArgument, "Invalid version string: "},
    {"a.b.c", Kind::InvalidArgument, "Invalid version string: a.b.c"},
    {"1..3", Kind::InvalidArgument, "Invalid version string: 1..3"},
    {"1.-2.3", Kind::InvalidArgument, "Negative version component: 1.-2.3"},
    {"-1.2.3", Kind::InvalidArgument, "Negative version component: -1.2.3"},
    {"0.99999999999.0", Kind::OutOfRange, "Version string out of range: 0.99999999999.0"},
    {"0.0.99999999999", Kind::OutOfRange, "Version string out of range: 0.0.99999999999"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.text);
    try
    {
      nam::ParseVersion(c.text);
      // Reached only when ParseVersion returns; an exception of a type neither catch names escapes
      // and fails the test.
      ADD_FAILURE() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
      EXPECT_EQ(c.kind, Kind::InvalidArgument);
      EXPECT_EQ(e.what(), c.message);
    }
    catch (const std::out_of_range& e)
    {
      EXPECT_EQ(c.kind, Kind::OutOfRange);
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// A component too large for an int passes the pattern, so the parser's out_of_range leaves the
// check; the check's lock must be released on the way out or every later load would hang.
TEST(VersionRules, OutOfRangeLeavesTheCheckAndReleasesItsLock)
{
  EXPECT_THROW(nam::verify_config_version("0.99999999999.0"), std::out_of_range);
  try
  {
    nam::verify_config_version("0.99999999999.0");
  }
  catch (const std::out_of_range& e)
  {
    EXPECT_STREQ(e.what(), "Version string out of range: 0.99999999999.0");
  }

  // On another thread, so a lock left held shows as a timeout rather than a hung test.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  // The thread owns a share of the promise, so set_value stays valid even if the test has already
  // returned after a timeout.
  std::thread([done] {
    nam::verify_config_version("0.7.0");
    done->set_value();
  }).detach();
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(VersionRules, ConcurrentChecksGiveEachCallerItsOwnAnswer)
{
  constexpr int threads = 8;
  constexpr int rounds = 200;
  std::vector<int> wrong(threads, 0);
  testing::internal::CaptureStderr();
  {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([t, &wrong] {
        for (int i = 0; i < rounds; ++i)
        {
          try
          {
            // Rounds with (i + t) % 3 == 0 check 0.7.1, which warns; the rest check 0.6.0, which
            // is silent; any exception from either counts as wrong.
            nam::verify_config_version((i + t) % 3 == 0 ? "0.7.1" : "0.6.0");
          }
          catch (...)
          {
            wrong[t]++;
          }
          try
          {
            // Reaching the next line means 0.9.0 was accepted; a message naming another version
            // would mean one caller got another's answer.
            nam::verify_config_version("0.9.0");
            wrong[t]++;
          }
          catch (const std::runtime_error& e)
          {
            if (std::string(e.what()) != "Model config is an unsupported version 0.9.0.")
              wrong[t]++;
          }
        }
      });
    for (auto& w : workers)
      w.join();
  }
  const std::string captured = testing::internal::GetCapturedStderr();
  for (int t = 0; t < threads; ++t)
    EXPECT_EQ(wrong[t], 0) << "thread " << t;

  // The same formula as the workers: thread 0 warns at i = 0, 3, ..., 198, 67 times, thread 1 66
  // times, thread 2 67 times, giving 533 across the eight threads.
  int expected_warnings = 0;
  for (int t = 0; t < threads; ++t)
    for (int i = 0; i < rounds; ++i)
      expected_warnings += (i + t) % 3 == 0;
  std::istringstream lines(captured);
  std::string line;
  int warnings = 0;
  // Each line must be one whole warning, so writes from two threads mixed into one line fail here.
  while (std::getline(lines, line))
  {
    EXPECT_EQ(line + "\n", warning_line("0.7.1"));
    warnings++;
  }
  EXPECT_EQ(warnings, expected_warnings);
}
