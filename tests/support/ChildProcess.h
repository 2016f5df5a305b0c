#pragma once
// Starting a program as a child of the test with an argument vector (fork and
// exec, no shell), standard input from /dev/null, and collecting both of its
// output streams, its exit status and its peak memory.
#include <map>
#include <string>
#include <vector>

namespace zorvan::testsupport {

// What one child left behind.
struct ChildOutcome {
  int exitCode = -1;         // the exit status; 128 + signal number when killed by a signal
  std::string out;           // standard output
  std::string err;           // standard error
  long peakResidentKiB = 0;  // the child's peak resident memory
  int processId = 0;         // the child's process id (files it names by its pid)
};

// The argument and environment vectors of an exec call, made before the
// fork: the texts and the null-ended pointer arrays that point into them.
class ExecVectors {
 public:
  ExecVectors(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& environment);
  ExecVectors(const ExecVectors&) = delete;
  ExecVectors& operator=(const ExecVectors&) = delete;
  char** argv() { return argv_.data(); }
  char** envp() { return envp_.data(); }

 private:
  std::vector<std::string> argText_;
  std::vector<std::string> envText_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Runs `program` with `args` and exactly the variables of `environment`, in
// `workingDirectory` when that is not empty (exit status 126 when it cannot
// be entered, 127 when the program cannot be started).
ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& environment,
                      const std::string& workingDirectory = {});

// The variables of this process.
std::map<std::string, std::string> CurrentEnvironment();

// Applies the changes in order: "NAME=VALUE" sets NAME, "NAME=" removes it;
// an entry without '=' is passed over.
void ChangeEnvironment(std::map<std::string, std::string>& variables, const std::vector<std::string>& changes);

}  // namespace zorvan::testsupport
