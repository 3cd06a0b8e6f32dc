#include "support/private_display.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace
{
// Whether gtest's filter ("positive:patterns-negative:patterns") selects a test of an OnScreen suite.
bool onScreenTestSelected()
{
  const juce::String filter(::testing::GTEST_FLAG(filter));
  const auto positive = filter.upToFirstOccurrenceOf("-", false, false);
  const auto negative = filter.fromFirstOccurrenceOf("-", false, false);
  const auto matchesAny = [](const juce::String& name, const juce::String& patterns) {
    for (const auto& pattern : juce::StringArray::fromTokens(patterns, ":", {}))
      if (pattern.isNotEmpty() && name.matchesWildcard(pattern, false))
        return true;
    return false;
  };
  const auto* unitTest = ::testing::UnitTest::GetInstance();
  for (int s = 0; s < unitTest->total_test_suite_count(); ++s)
  {
    const auto* suite = unitTest->GetTestSuite(s);
    if (!juce::String(suite->name()).endsWith("OnScreen"))
      continue;
    for (int t = 0; t < suite->total_test_count(); ++t)
    {
      const auto name = juce::String(suite->name()) + "." + suite->GetTestInfo(t)->name();
      if ((positive.isEmpty() || matchesAny(name, positive)) && !matchesAny(name, negative))
        return true;
    }
  }
  return false;
}

// JUCE uses window properties named by atoms that a window manager normally creates, taking them
// only if they exist; on a bare server it would pass atom 0 and Xlib would end the process. The
// connection stays open: a server whose last client leaves resets and forgets its atoms.
void* internWindowManagerAtoms()
{
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return nullptr;
  for (const auto* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                           "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
    XInternAtom(display, name, False);
  XSync(display, False);
  return display;
}

// Reads the display number Xvfb writes once it accepts connections; empty after 20 s.
std::string readDisplayNumber(int fd)
{
  std::string number;
  pollfd waiting{fd, POLLIN, 0};
  while (poll(&waiting, 1, 20000) > 0)
  {
    char c = 0;
    if (read(fd, &c, 1) != 1 || c == '\n')
      break;
    number += c;
  }
  return number;
}
} // namespace

PrivateDisplay::PrivateDisplay()
{
  const char* display = std::getenv("DISPLAY");
  const bool noDisplay = display == nullptr || *display == '\0';
  if (!onScreenTestSelected())
  {
    // Without DISPLAY JUCE tries ":0.0", which may be another process's server, here often a
    // parallel test's private one that goes away under it. A display number that cannot exist
    // keeps these tests off every server.
    if (noDisplay)
      setenv("DISPLAY", ":-1", 1);
    return;
  }
  if (noDisplay)
    startServer();
  atomKeeper = internWindowManagerAtoms();
}

void PrivateDisplay::startServer()
{
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return;
  server = fork();
  if (server == 0)
  {
    // The server ends with the tests, also when they end abruptly.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(pipeEnds[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    const auto fd = std::to_string(pipeEnds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  const auto number = server > 0 ? readDisplayNumber(pipeEnds[0]) : std::string();
  close(pipeEnds[0]);
  if (number.empty())
  {
    std::cerr << "OnScreen tests: could not start Xvfb (scripts/setup.sh installs it)\n";
    return;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
  if (atomKeeper != nullptr)
    XCloseDisplay(static_cast<Display*>(atomKeeper));
  if (server <= 0)
    return;
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}
