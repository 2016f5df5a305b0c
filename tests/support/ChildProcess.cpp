/*
 * Runs a program with fork and execve and gathers what it leaves behind. RunChild builds the
 * argument and environment arrays, connects the child's output to two pipes, drains both until
 * they close, and then waits for the exit status and memory use. CurrentEnvironment and
 * ChangeEnvironment prepare the variable map that a caller hands to it. The draining has to come
 * before the wait, because a child blocked on a full pipe would not exit.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace zorvan::testsupport {
namespace {

// Reads both pipes until each is closed by the child, then closes them.
void ReadBoth(int outFd, int errFd, std::string& out, std::string& err) {
  // Both pipes are polled together: reading one to its end first could leave the child blocked on
  // the other.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores a negative descriptor, so a finished pipe stays in the array as -1. POLLHUP
      // may arrive with data still unread, so it leads to a read and not straight to closing.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Finds something to close just when poll itself failed and ended the loop early.
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
}

}  // namespace

std::map<std::string, std::string> CurrentEnvironment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    // Split at the first '=', so A=b=c gives A the value b=c.
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  return variables;
}

void ChangeEnvironment(std::map<std::string, std::string>& variables, const std::vector<std::string>& changes) {
  for (const auto& change : changes) {
    const auto equals = change.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = change.substr(0, equals);
    if (equals + 1 == change.size()) {
      variables.erase(name);
    } else {
      variables[name] = change.substr(equals + 1);
    }
  }
}

ExecVectors::ExecVectors(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& environment) {
  argText_.push_back(program);
  argText_.insert(argText_.end(), args.begin(), args.end());
  for (const auto& [name, value] : environment) envText_.push_back(name + "=" + value);
  // Pointers are taken once the texts are complete; a later push_back could move the strings and
  // leave the pointers dangling.
  for (auto& text : argText_) argv_.push_back(text.data());
  argv_.push_back(nullptr);
  for (auto& text : envText_) envp_.push_back(text.data());
  envp_.push_back(nullptr);
}

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& environment, const std::string& workingDirectory) {
  ExecVectors vectors(program, args, environment);

  int outPipe[2];
  int errPipe[2];
  // O_CLOEXEC closes the child's original pipe ends at the exec, while the copies made by dup2
  // stay open as its output streams.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  if (child == 0) {
    const int nullInput = ::open("/dev/null", O_RDONLY);
    if (nullInput >= 0) ::dup2(nullInput, STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    // _exit leaves without running the test process's exit handlers or flushing its copied stdio
    // buffers a second time.
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), vectors.argv(), vectors.envp());
    // Reached when execve failed. Standard error is already the pipe, so the text arrives in the
    // caller's `err`.
    const std::string failure = "cannot start " + program + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, failure.data(), failure.size());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  ChildOutcome outcome;
  outcome.processId = static_cast<int>(child);
  // The parent's own write ends are closed by now; otherwise the pipes would not reach their end
  // and this would wait forever.
  ReadBoth(outPipe[0], errPipe[0], outcome.out, outcome.err);
  int status = 0;
  struct rusage usage {};
  // A signal can interrupt the wait, so it is repeated on EINTR. wait4 gives the usage of this
  // child alone, not a sum over earlier ones.
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  outcome.peakResidentKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    outcome.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child killed by SIGKILL, signal 9, gives 137.
    outcome.exitCode = 128 + WTERMSIG(status);
  }
  return outcome;
}

}  // namespace zorvan::testsupport
