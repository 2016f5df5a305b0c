/*
 * Starts xdg-open for a path as a child process and blocks until that child ends, turning its exit
 * status into the result.
 */
#include "ui/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace zorvan::ui {

bool OpenWithXdgOpen(const std::string& path) {
  if (path.empty()) return false;
  std::string program = "xdg-open";
  std::string argument = path;
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A wait interrupted by a signal is repeated, so the child is still reaped.
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zorvan::ui
