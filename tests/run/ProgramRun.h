#pragma once
// Runs the real zorvan binary with an argument vector (fork/exec, no shell)
// in a scratch folder of its own, with a controlled environment, and reads
// back what it printed and the log it wrote.
#include <string>
#include <vector>

#include "support/ScratchFolder.h"

namespace zorvan::runtest {

struct Outcome {
  int exitCode = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
  long peakResidentKiB = 0;  // the child's peak resident memory
};

// A scratch folder, removed with everything in it at destruction.
class Scratch : public testsupport::ScratchFolder {
 public:
  Scratch() : ScratchFolder("zorvan-run-") {}
  const std::string& Path() const { return path(); }
};

// Runs `program` with `args`. The environment is this process's without
// DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM and every DRAVIK_/XDG_ variable,
// with LANG=C.UTF-8, HOME and XDG_CONFIG_HOME inside `home` (so that no
// configuration store is found unless `env` names one), then `env` applied:
// "NAME=VALUE" sets, "NAME=" removes.
Outcome RunIn(const std::string& home, const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {});

// ZORVAN_BINARY_DIR/zorvan.
std::string ZorvanBinary();
std::string ZorvanAdminBinary();

// The whole file, or the empty text when it cannot be read.
using testsupport::ReadFile;
bool PathExists(const std::string& path);

}  // namespace zorvan::runtest
