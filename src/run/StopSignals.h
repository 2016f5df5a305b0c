#pragma once
// SIGTERM, SIGINT (Ctrl-C) and SIGHUP during an upload: instead of ending the
// process where it stands, the first of them is noted, and the upload driver
// stops the run at its next look (at least once per MiB of the document, and
// before the commit), rolls it back and says so in the log. A second signal
// ends the process at once, as without this object (the server rolls back
// the transaction of a connection that goes away).
#include <signal.h>

#include <stdexcept>
#include <string>

namespace zorvan {

class StopSignals {
 public:
  // Installs the handlers; the destructor puts the ones before back.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The number of the signal that asked the run to stop, or 0.
  static int Received();
  // "SIGTERM", "SIGINT", "SIGHUP" (or the number).
  static std::string NameOf(int signal);

 private:
  // The handlers in place before, for SIGTERM, SIGINT and SIGHUP.
  struct sigaction previous_[3];
};

// Raised by the upload driver's look at the signals.
class RunStopped : public std::runtime_error {
 public:
  explicit RunStopped(int signal) : std::runtime_error("stopped by signal " + StopSignals::NameOf(signal)), signal_(signal) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

}  // namespace zorvan
