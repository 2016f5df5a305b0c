#pragma once
// A virtual X display of the test's own: Xvfb on a free display number, so
// that test runs in parallel never share one; local connections only.
// DISPLAY points at it while the object lives.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::uiqt_test {

class VirtualDisplay {
 public:
  VirtualDisplay() {
    // Display numbers well away from the ones desktops and other tools take
    // first; a number whose lock another server holds makes Xvfb exit, and
    // the next one is tried.
    const std::string program = FindProgram("Xvfb");
    if (program.empty()) return;
    for (int attempt = 0; attempt < 25 && display_.empty(); ++attempt) {
      const int number = 200 + static_cast<int>((::getpid() * 7 + attempt * 37) % 700);
      Start(program, number);
    }
    if (display_.empty()) return;
    if (const char* old = std::getenv("DISPLAY")) previous_ = old;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }

  ~VirtualDisplay() {
    if (previous_) {
      ::setenv("DISPLAY", previous_->c_str(), 1);
    } else if (!display_.empty()) {
      ::unsetenv("DISPLAY");
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty when Xvfb could not be started.
  const std::string& Display() const { return display_; }

 private:
  // Starts Xvfb on display `number`; sets display_ once it accepts
  // connections, else leaves it empty with no server running.
  void Start(const std::string& program, int number) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    std::vector<std::string> words = {"Xvfb", ":" + std::to_string(number), "-displayfd", "3", "-screen", "0",
                                      "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // The server goes when the test goes, even when the test dies.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (pipeEnds[1] == 3) {
        ::fcntl(3, F_SETFD, 0);  // keep it open across exec
      } else {
        ::dup2(pipeEnds[1], 3);
      }
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, 2);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
      ::close(pipeEnds[0]);
      return;
    }
    // Xvfb writes its display number once it accepts connections; it closes
    // the pipe without one when it cannot start.
    std::string written;
    pollfd ready{pipeEnds[0], POLLIN, 0};
    while (::poll(&ready, 1, 15000) > 0) {
      char c = 0;
      if (::read(pipeEnds[0], &c, 1) != 1 || c == '\n') break;
      written += c;
    }
    ::close(pipeEnds[0]);
    if (written.empty()) {
      ::kill(child, SIGTERM);
      int status = 0;
      ::waitpid(child, &status, 0);
      return;
    }
    pid_ = child;
    display_ = ":" + written;
  }

  // The full path of `name` on PATH; empty when it is not there.
  static std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
      std::size_t end = folders.find(':', start);
      if (end == std::string::npos) end = folders.size();
      const std::string candidate = folders.substr(start, end - start) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  pid_t pid_ = -1;
  std::string display_;
  std::optional<std::string> previous_;
};

}  // namespace zorvan::uiqt_test
