#pragma once
// Bounds the wait for a database server that stops answering. A server whose
// process is held (or whose machine is lost behind a network that still
// acknowledges) never answers a statement, and nothing in the driver gives
// up: psqlODBC's query timeout is the server's own statement_timeout, which
// a held server does not run, and its TCP keepalives are still answered.
// A thread of the watch's own looks at the statement outstanding; one that
// has waited past its timeout makes the watch call `giveUp` (which closes the
// way to the server, so that the waiting call returns with a failure) and
// remember that it did. The statement's owner then ends the run as for a
// lost connection.
//
// Marking a statement costs two atomic stores; the thread wakes a few times
// per second at most and never touches the connection.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zorvan::db {

// How long one statement may wait for the database; zero: without limit.
struct StatementTimeouts {
  std::chrono::seconds statement{300};
  std::chrono::seconds commit{1800};  // the commit, which may flush a large transaction
};

class StatementWatch {
 public:
  // Lock: the wait for another run's transaction to end, which may take as
  // long as that run's commit; it is bounded by the commit timeout.
  enum class Kind : int { None = 0, Statement = 1, Commit = 2, Lock = 3 };

  // No thread is started when both timeouts are zero.
  StatementWatch(StatementTimeouts timeouts, std::function<void()> giveUp);
  ~StatementWatch();
  StatementWatch(const StatementWatch&) = delete;
  StatementWatch& operator=(const StatementWatch&) = delete;

  // Marks one call that waits for the server, for its lifetime. One at a
  // time per watch (a connection is used by one thread at a time).
  class Waiting {
   public:
    Waiting(StatementWatch& watch, Kind kind) : watch_(watch) { watch_.Begin(kind); }
    ~Waiting() { watch_.End(); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    StatementWatch& watch_;
  };

  // Ends the watching thread; `giveUp` is not called after this returns.
  void Stop();

  // The kind of the statement that waited past its timeout (None: none did).
  Kind Expired() const { return static_cast<Kind>(expired_.load(std::memory_order_acquire)); }
  // The timeout of that kind.
  std::chrono::seconds TimeoutOf(Kind kind) const {
    return kind == Kind::Statement ? timeouts_.statement : timeouts_.commit;
  }
  // The same in seconds.
  std::int64_t SecondsOf(Kind kind) const;

 private:
  void Begin(Kind kind) {
    waiting_.store(static_cast<int>(kind), std::memory_order_relaxed);
    started_.fetch_add(1, std::memory_order_release);
  }
  void End() { waiting_.store(static_cast<int>(Kind::None), std::memory_order_release); }
  void Watch();

  const StatementTimeouts timeouts_;
  const std::function<void()> giveUp_;
  std::atomic<int> waiting_{0};           // Kind of the call outstanding
  std::atomic<std::uint64_t> started_{0};  // calls begun, to tell one from the next
  std::atomic<int> expired_{0};
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is in place
};

}  // namespace zorvan::db
