#pragma once

#include <sys/types.h>

// Tests whose suite name ends in "OnScreen" need a real window (a mouse drag is only a drag to JUCE
// when its mouse source went down through a window). Without a display, the test main starts a
// private Xvfb for the process when such a test is selected; JUCE opens the display once, at its
// first use, so this happens before anything touches the desktop. The other tests run without any
// display.
class PrivateDisplay
{
public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

private:
  void startServer();

  pid_t server = -1;
  void* atomKeeper = nullptr; // the X connection that keeps the window manager's atoms alive
};
