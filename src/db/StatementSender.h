#pragma once
// Runs statements whose outcome nobody waits for at once (the multi-row
// inserts of held rows, the drawing of identities ahead) on a thread of its
// own, one after another in the order they were handed over, so that the
// database's work on them overlaps the caller's work on the next rows. The
// caller must not use the connection itself until it has waited (Drain): a
// connection is used by one thread at a time.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace zorvan::db {

class StatementSender {
 public:
  using Job = std::function<void()>;

  // At most `capacity` jobs wait.
  explicit StatementSender(std::size_t capacity = 4);
  ~StatementSender();
  StatementSender(const StatementSender&) = delete;
  StatementSender& operator=(const StatementSender&) = delete;

  // Hands a job over (run on the sender's thread; what it raises is kept and
  // raised again by Drain); waits while `capacity` jobs wait. Returns the
  // job's ticket for WaitFor. After a failure nothing more is run until
  // Drain or Discard has been called.
  std::uint64_t Submit(Job job);
  // Waits until the job of `ticket` has run, was dropped, or a job failed.
  void WaitFor(std::uint64_t ticket) const;
  // Waits until every job handed over has run; raises the first failure
  // among them (once).
  void Drain();
  // Drops the jobs not yet started, waits for the one running, and forgets
  // any failure.
  void Discard();
  // Waits until nothing runs, without raising.
  void WaitIdle() const;

 private:
  void Work();

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Job> waiting_;
  std::uint64_t submitted_ = 0;  // tickets given
  std::uint64_t finished_ = 0;   // tickets run or dropped (in order)
  bool running_ = false;         // a job is being run
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // started with the first job
};

}  // namespace zorvan::db
