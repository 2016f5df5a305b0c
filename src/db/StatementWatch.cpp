/*
 * Times the outstanding database call from a thread that polls two atomics set by the calling
 * thread. The first look that finds a new call starts its clock; a later look that finds the same
 * call past its timeout records the kind and calls giveUp_. The thread then ends, so a watch
 * expires at most once.
 */
#include "db/StatementWatch.h"

#include <algorithm>
#include <utility>

namespace zorvan::db {

namespace {

using Clock = std::chrono::steady_clock;

// How often the thread looks: a twentieth of the shortest timeout, between
// 50 ms and a second, so that a run ends soon after its timeout.
std::chrono::milliseconds LookEvery(const StatementTimeouts& timeouts) {
  std::chrono::milliseconds shortest = std::chrono::hours(1);
  // Zero means no limit and is passed over. Defaults of 300 s and 1800 s give 15 s, cut to 1 s; a
  // shortest timeout of 4 s gives 200 ms.
  for (const std::chrono::seconds timeout : {timeouts.statement, timeouts.commit})
    if (timeout.count() > 0) shortest = std::min<std::chrono::milliseconds>(shortest, timeout);
  return std::clamp<std::chrono::milliseconds>(shortest / 20, std::chrono::milliseconds(50),
                                               std::chrono::seconds(1));
}

}  // namespace

StatementWatch::StatementWatch(StatementTimeouts timeouts, std::function<void()> giveUp)
    : timeouts_(timeouts), giveUp_(std::move(giveUp)) {
  if (timeouts_.statement.count() > 0 || timeouts_.commit.count() > 0) thread_ = std::thread([this] { Watch(); });
}

StatementWatch::~StatementWatch() { Stop(); }

void StatementWatch::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  // Not joinable when no thread was started or an earlier Stop joined it, so the destructor may
  // follow an explicit Stop.
  if (thread_.joinable()) thread_.join();
}

std::int64_t StatementWatch::SecondsOf(Kind kind) const {
  return TimeoutOf(kind).count();
}

void StatementWatch::Watch() {
  const std::chrono::milliseconds step = LookEvery(timeouts_);
  std::uint64_t seen = 0;        // the call being timed
  Clock::time_point since;       // when it was first seen outstanding
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_.wait_for(lock, step, [this] { return stopping_; })) {
    const auto kind = static_cast<Kind>(waiting_.load(std::memory_order_acquire));
    const std::uint64_t started = started_.load(std::memory_order_acquire);
    if (kind == Kind::None) {
      seen = 0;
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (started != seen) {
      seen = started;
      since = now;
      continue;
    }
    const std::chrono::seconds timeout = TimeoutOf(kind);
    if (timeout.count() <= 0 || now - since < timeout) continue;
    // Stored before giveUp_ runs, so that the owner whose call then fails finds the kind in
    // Expired. mutex_ is held here, so giveUp_ must not call Stop, which would wait for it
    // forever.
    expired_.store(static_cast<int>(kind), std::memory_order_release);
    if (giveUp_) giveUp_();
    return;
  }
}

}  // namespace zorvan::db
