/*
 * Runs submitted jobs one at a time and in order on a background thread, while the submitter goes
 * on. Submit returns a ticket, which WaitFor compares with the count of finished jobs. A failure
 * stops the queue until Drain rethrows it or Discard drops it. One mutex guards this state.
 */
#include "db/StatementSender.h"

#include <utility>

#include <pthread.h>

namespace zorvan::db {

// With a capacity of 0, Submit would wait for room forever.
StatementSender::StatementSender(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

StatementSender::~StatementSender() {
  {
    std::lock_guard lock(mutex_);
    waiting_.clear();
    stopping_ = true;
    changed_.notify_all();
  }
  // Joined without the lock, which Work needs to finish a running job.
  if (thread_.joinable()) thread_.join();
}

std::uint64_t StatementSender::Submit(Job job) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
  changed_.wait(lock, [&] { return waiting_.size() < capacity_ || failure_; });
  const std::uint64_t ticket = ++submitted_;
  // After a failure the transaction is lost: what follows is not run.
  if (failure_) {
    finished_ = ticket;
    changed_.notify_all();
    return ticket;
  }
  waiting_.push_back(std::move(job));
  changed_.notify_all();
  return ticket;
}

void StatementSender::WaitFor(std::uint64_t ticket) const {
  std::unique_lock lock(mutex_);
  // A failure also ends the wait, as jobs queued behind it do not run; the error stays for Drain.
  changed_.wait(lock, [&] { return finished_ >= ticket || (failure_ && !running_); });
}

void StatementSender::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (waiting_.empty() || failure_) && !running_; });
  waiting_.clear();
  // Dropped jobs count as finished: if job 3 of 5 failed, finished_ goes from 3 to 5 and the next
  // ticket is 6.
  finished_ = submitted_;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void StatementSender::Discard() {
  std::unique_lock lock(mutex_);
  waiting_.clear();
  changed_.wait(lock, [&] { return !running_; });
  finished_ = submitted_;
  failure_ = nullptr;
  changed_.notify_all();
}

void StatementSender::WaitIdle() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (waiting_.empty() || failure_) && !running_; });
}

void StatementSender::Work() {
  // Named for ps, top and profilers.
  pthread_setname_np(pthread_self(), "zorvan-send");
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || (!waiting_.empty() && !failure_); });
    if (stopping_) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = true;
    // Unlocked during the job, so that Submit can queue more.
    lock.unlock();
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    running_ = false;
    ++finished_;
    if (failure) failure_ = failure;
    changed_.notify_all();
  }
}

}  // namespace zorvan::db
