#pragma once

#include <functional>
#include <utility>

#include <juce_events/juce_events.h>

// A call any thread may ask for that runs on the message thread soon after; asks made before it
// runs give one call, and one still pending when its owner is destroyed never runs.
class MessageThreadCall : private juce::AsyncUpdater
{
public:
  explicit MessageThreadCall(std::function<void()> toCall) : call(std::move(toCall)) {}
  // With no message thread at all there is nothing to call on.
  void post()
  {
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
      triggerAsyncUpdate();
  }

private:
  void handleAsyncUpdate() override { call(); }

  std::function<void()> call;
};
