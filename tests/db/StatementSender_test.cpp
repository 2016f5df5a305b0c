// The sender thread on its own: jobs run one after another in the order they
// were handed over, on one thread that is not the caller's; at most
// `capacity` wait; a failure comes back to the caller once, stops what
// follows, and a Discard forgets it; the sender's end waits for the job that
// runs and drops those that wait. Run under ThreadSanitizer by
// scripts/sanitize, so that what a job wrote is also seen to be handed over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/StatementSender.h"

namespace zorvan::db {
namespace {

using namespace std::chrono_literals;

// A job that holds the sender's thread until the test opens it.
class Gate {
 public:
  Gate() : opened_(promise_.get_future().share()) {}
  StatementSender::Job Job(std::atomic<int>& entered) {
    return [this, &entered] {
      ++entered;
      opened_.wait();
    };
  }
  void Open() { promise_.set_value(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> opened_;
};

// Waits (bounded) until `value` reaches `wanted`.
bool Reaches(const std::atomic<int>& value, int wanted) {
  for (int i = 0; i < 2000 && value.load() < wanted; ++i) std::this_thread::sleep_for(1ms);
  return value.load() >= wanted;
}

TEST(StatementSender, RunsEveryJobInOrderOnOneThreadOfItsOwn) {
  StatementSender sender(3);
  std::vector<int> order;  // written by the sender's thread only, read after Drain
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 500; ++i)
    sender.Submit([&order, &threads, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  sender.Drain();
  ASSERT_EQ(order.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(order[i], i);
  for (const auto& id : threads) EXPECT_EQ(id, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(StatementSender, AtMostCapacityJobsWaitAndTheCallerIsHeldUntilThereIsRoom) {
  StatementSender sender(2);
  Gate gate;
  std::atomic<int> entered{0};
  std::atomic<int> handedOver{0};
  std::atomic<int> ran{0};
  sender.Submit(gate.Job(entered));
  ASSERT_TRUE(Reaches(entered, 1));  // the first job runs and holds the thread
  std::thread caller([&] {
    for (int i = 0; i < 3; ++i) {
      sender.Submit([&ran] { ++ran; });
      ++handedOver;
    }
  });
  ASSERT_TRUE(Reaches(handedOver, 2));
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(handedOver.load(), 2) << "a third job was taken while two waited";
  EXPECT_EQ(ran.load(), 0);
  gate.Open();
  caller.join();
  sender.Drain();
  EXPECT_EQ(ran.load(), 3);
}

TEST(StatementSender, WaitForReturnsOnceThatJobHasRunWhileLaterOnesStillRun) {
  StatementSender sender(4);
  Gate gate;
  std::atomic<int> entered{0};
  std::string written;  // written by the second job, read after WaitFor
  sender.Submit([] {});
  const auto second = sender.Submit([&written] { written = "drawn ahead"; });
  sender.Submit(gate.Job(entered));
  sender.WaitFor(second);
  EXPECT_EQ(written, "drawn ahead");
  gate.Open();
  sender.Drain();
  EXPECT_EQ(entered.load(), 1);
}

TEST(StatementSender, AFailureStopsWhatFollowsAndComesBackOnceFromDrain) {
  StatementSender sender(8);
  Gate gate;
  std::atomic<int> entered{0};
  std::vector<int> ran;
  sender.Submit(gate.Job(entered));  // holds the thread so that all below wait together
  for (int i = 1; i <= 5; ++i)
    sender.Submit([&ran, i] {
      ran.push_back(i);
      if (i == 3) throw std::runtime_error("refused: duplicate key in PRODUCT (row 3)");
    });
  gate.Open();
  sender.WaitIdle();
  // Handed over after the failure: dropped, and waiting for it does not hang.
  bool lateRan = false;
  const auto late = sender.Submit([&lateRan] { lateRan = true; });
  sender.WaitFor(late);
  try {
    sender.Drain();
    FAIL() << "Drain did not raise the failure";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "refused: duplicate key in PRODUCT (row 3)");
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(lateRan);
  EXPECT_NO_THROW(sender.Drain()) << "the failure is raised once";
  // The sender is usable again after the failure was taken.
  sender.Submit([&ran] { ran.push_back(6); });
  sender.Drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 6}));
}

TEST(StatementSender, AnyKindOfExceptionComesBackAsItWasRaised) {
  StatementSender sender;
  sender.Submit([] { throw 42; });
  try {
    sender.Drain();
    FAIL() << "Drain did not raise";
  } catch (int value) {
    EXPECT_EQ(value, 42);
  }
  struct Refusal {
    std::string sql;
  };
  sender.Submit([] { throw Refusal{"INSERT INTO PRICE VALUES (?, ?)"}; });
  EXPECT_THROW(sender.Drain(), Refusal);
}

TEST(StatementSender, WaitForAJobThatWaitsBehindAFailureDoesNotHang) {
  StatementSender sender(4);
  Gate gate;
  std::atomic<int> entered{0};
  sender.Submit([] { throw std::runtime_error("connection lost"); });
  const auto behind = sender.Submit(gate.Job(entered));
  sender.WaitFor(behind);
  EXPECT_EQ(entered.load(), 0) << "a job behind a failure ran";
  EXPECT_THROW(sender.Drain(), std::runtime_error);
}

TEST(StatementSender, DiscardDropsWhatWaitsWaitsForTheRunningJobAndForgetsTheFailure) {
  StatementSender sender(8);
  Gate gate;
  std::atomic<int> entered{0};
  std::atomic<int> ran{0};
  sender.Submit(gate.Job(entered));
  for (int i = 0; i < 4; ++i) sender.Submit([&ran] { ++ran; });
  ASSERT_TRUE(Reaches(entered, 1));
  std::thread opener([&gate] {
    std::this_thread::sleep_for(50ms);
    gate.Open();
  });
  sender.Discard();
  opener.join();
  EXPECT_EQ(ran.load(), 0);
  sender.Submit([] { throw std::runtime_error("refused"); });
  sender.WaitIdle();
  sender.Discard();
  EXPECT_NO_THROW(sender.Drain());
  sender.Submit([&ran] { ++ran; });
  sender.Drain();
  EXPECT_EQ(ran.load(), 1);
}

TEST(StatementSender, EndingWhileBusyWaitsForTheRunningJobAndDropsTheWaitingOnes) {
  std::atomic<int> entered{0};
  std::atomic<int> ran{0};
  std::atomic<bool> finished{false};
  Gate gate;
  std::thread opener;
  {
    StatementSender sender(8);
    sender.Submit([&] {
      gate.Job(entered)();
      std::this_thread::sleep_for(20ms);
      finished = true;
    });
    for (int i = 0; i < 5; ++i) sender.Submit([&ran] { ++ran; });
    ASSERT_TRUE(Reaches(entered, 1));
    opener = std::thread([&gate] {
      std::this_thread::sleep_for(50ms);
      gate.Open();
    });
  }
  opener.join();
  EXPECT_TRUE(finished.load()) << "the sender ended before its running job";
  EXPECT_EQ(ran.load(), 0);
  // Ending a sender that never ran a job starts no thread and does not hang.
  { StatementSender unused; }
}

}  // namespace
}  // namespace zorvan::db
