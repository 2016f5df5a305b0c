// The hand-over of event buffers between the parsing and the loading thread
// on its own: every buffer arrives once and in order, at most `capacity` full
// buffers wait, a cancel frees a parser held in Push, and buffers given back
// are used again unless one long text grew them far beyond the usual size.
// Run under ThreadSanitizer by scripts/sanitize.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "bmecat/ChunkChannel.h"

namespace zorvan::bmecat {
namespace {

using namespace std::chrono_literals;

bool Reaches(const std::atomic<int>& value, int wanted) {
  for (int i = 0; i < 2000 && value.load() < wanted; ++i) std::this_thread::sleep_for(1ms);
  return value.load() >= wanted;
}

TEST(ChunkChannel, EveryBufferArrivesOnceInOrderAndTheEndAfterTheLast) {
  for (const std::size_t capacity : {0u, 1u, 4u}) {
    SCOPED_TRACE(capacity);
    ChunkChannel channel(capacity, 64);
    std::thread parser([&] {
      for (int i = 0; i < 2000; ++i) {
        std::string buffer = channel.TakeEmpty();
        EXPECT_TRUE(buffer.empty());
        buffer = "buffer " + std::to_string(i);
        if (!channel.Push(std::move(buffer))) {
          ADD_FAILURE() << "buffer " << i << " refused";
          break;
        }
      }
      channel.Finish();
    });
    std::string buffer;
    int next = 0;
    while (channel.Pop(buffer)) {
      EXPECT_EQ(buffer, "buffer " + std::to_string(next));
      ++next;
      channel.GiveBack(std::move(buffer));
    }
    parser.join();
    EXPECT_EQ(next, 2000);
    EXPECT_FALSE(channel.Pop(buffer)) << "a second end";
  }
}

TEST(ChunkChannel, AtMostCapacityFullBuffersWaitForTheLoadingSide) {
  ChunkChannel channel(3, 64);
  std::atomic<int> pushed{0};
  std::thread parser([&] {
    for (int i = 0; i < 5; ++i) {
      channel.Push("buffer " + std::to_string(i));
      ++pushed;
    }
    channel.Finish();
  });
  ASSERT_TRUE(Reaches(pushed, 3));
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(pushed.load(), 3) << "the parser ran ahead of the bound";
  std::string buffer;
  ASSERT_TRUE(channel.Pop(buffer));
  EXPECT_EQ(buffer, "buffer 0");
  ASSERT_TRUE(Reaches(pushed, 4));
  for (int i = 1; i < 5; ++i) {
    ASSERT_TRUE(channel.Pop(buffer));
    EXPECT_EQ(buffer, "buffer " + std::to_string(i));
  }
  EXPECT_FALSE(channel.Pop(buffer));
  parser.join();
}

TEST(ChunkChannel, ACancelFreesTheParserHeldInPushAndRefusesWhatFollows) {
  ChunkChannel channel(1, 64);
  std::atomic<int> refused{0};
  std::atomic<bool> sawCancel{false};
  ASSERT_TRUE(channel.Push("first"));
  std::thread parser([&] {
    if (!channel.Push("second")) ++refused;  // held: the one place is taken
    if (!channel.Push("third")) ++refused;
    sawCancel = channel.Cancelled();
    channel.Finish();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(refused.load(), 0);
  channel.Cancel();
  parser.join();
  EXPECT_EQ(refused.load(), 2);
  EXPECT_TRUE(sawCancel.load());
  // What was handed over before the cancel can still be taken; nothing after it.
  std::string buffer;
  ASSERT_TRUE(channel.Pop(buffer));
  EXPECT_EQ(buffer, "first");
  EXPECT_FALSE(channel.Pop(buffer));
}

TEST(ChunkChannel, BuffersGivenBackAreUsedAgainUnlessGrownFarBeyondTheUsualSize) {
  ChunkChannel channel(2, 1024);
  std::string usual(1000, 'x');
  const auto usualCapacity = usual.capacity();
  channel.GiveBack(std::move(usual));
  const std::string reused = channel.TakeEmpty();
  EXPECT_TRUE(reused.empty());
  EXPECT_GE(reused.capacity(), usualCapacity) << "a fresh buffer instead of the one given back";

  channel.GiveBack(std::string(5000, 'y'));  // one long text made it grow
  EXPECT_LT(channel.TakeEmpty().capacity(), 5000u) << "an oversized buffer was kept";
}

}  // namespace
}  // namespace zorvan::bmecat
