#include "run/StopSignals.h"

#include <signal.h>

#include <atomic>
#include <cstring>
#include <iterator>

namespace zorvan {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The one value a signal handler may set: a process-wide flag by nature.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void NoteSignal(int signal) { received.store(signal, std::memory_order_relaxed); }

}  // namespace

StopSignals::StopSignals() {
  static_assert(std::size(kSignals) == std::size(decltype(previous_){}));
  received.store(0, std::memory_order_relaxed);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on; the first signal puts the default
  // action back, so that a second one ends the process.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

int StopSignals::Received() { return received.load(std::memory_order_relaxed); }

std::string StopSignals::NameOf(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return std::to_string(signal);
  }
}

}  // namespace zorvan
