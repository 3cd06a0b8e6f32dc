#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "processor/MessageThreadCall.h"
#include "support/editor_harness.h"

// Asks from another thread run the call on the message thread, once for all the asks made before it
// ran; a call still pending when its owner goes never runs.
TEST(MessageThreadCall, RunsOnTheMessageThreadOnceForAllAsksBeforeIt)
{
  int calls = 0;
  std::atomic<bool> onMessageThread{true};
  MessageThreadCall call([&] {
    ++calls;
    onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
  });
  std::thread other([&] {
    for (int i = 0; i < 3; ++i)
      call.post();
  });
  other.join();
  EXPECT_EQ(calls, 0) << "not run on the asking thread";
  runMessageLoop(30);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMessageThread.load());
  call.post();
  runMessageLoop(30);
  EXPECT_EQ(calls, 2);

  int lateCalls = 0;
  auto gone = std::make_unique<MessageThreadCall>([&] { ++lateCalls; });
  std::thread asker([&] { gone->post(); });
  asker.join();
  gone.reset();
  runMessageLoop(30);
  EXPECT_EQ(lateCalls, 0);
}
