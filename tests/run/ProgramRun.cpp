/*
 * Finds the built programs and runs one of them for a test. RunIn passes the environment made by
 * BuildEnvironment to testsupport::RunChild and moves what the child printed into an Outcome.
 */
#include "ProgramRun.h"

#include <sys/stat.h>

#include <map>
#include <utility>

#include "support/ChildProcess.h"

namespace zorvan::runtest {

std::string ZorvanBinary() { return std::string(ZORVAN_BINARY_DIR) + "/zorvan"; }
std::string ZorvanAdminBinary() { return std::string(ZORVAN_BINARY_DIR) + "/zorvan-admin"; }

// stat follows links, so a dangling link does not exist here, while a folder does.
bool PathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

namespace {

std::map<std::string, std::string> BuildEnvironment(const std::string& home, const std::vector<std::string>& changes) {
  std::map<std::string, std::string> vars = testsupport::CurrentEnvironment();
  // The order counts: this removal also matches LANG and the XDG_ names, so it must come before
  // they are set below. The caller's changes come last and can therefore override or remove even
  // those.
  std::erase_if(vars, [](const auto& entry) {
    const std::string& name = entry.first;
    return name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
           name.rfind("DRAVIK_", 0) == 0 || name.rfind("XDG_", 0) == 0 || name.rfind("LC_", 0) == 0 || name == "LANG";
  });
  vars["LANG"] = "C.UTF-8";
  vars["HOME"] = home;
  vars["XDG_CONFIG_HOME"] = home + "/.config";
  vars["XDG_DATA_HOME"] = home + "/.local/share";
  testsupport::ChangeEnvironment(vars, changes);
  return vars;
}

}  // namespace

Outcome RunIn(const std::string& home, const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env) {
  testsupport::ChildOutcome child = testsupport::RunChild(program, args, BuildEnvironment(home, env), home);
  Outcome outcome;
  outcome.exitCode = child.exitCode;
  outcome.out = std::move(child.out);
  outcome.err = std::move(child.err);
  outcome.peakResidentKiB = child.peakResidentKiB;
  return outcome;
}

}  // namespace zorvan::runtest
