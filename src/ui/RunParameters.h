#pragma once
// The values of one run. The main dialog holds them; its defaults are also
// the defaults of a command-line run.
#include <string>

namespace zorvan {

enum RunMode : int {
  kUploadMode = 0,
  kValidateMode = 1,
  kNothingChosen = 2,
};

struct RunParameters {
  std::string uploadFile;
  std::string logFile;
  std::string schemaFile;
  int logOption = 1;
  int appendToLog = 0;
  int runMode = kNothingChosen;
  bool validateRequested = false;
  // The whole load in its transaction, then rolled back ("/n").
  bool dryRun = false;
  // Where the machine-readable report of the run goes ("/r"); empty: none.
  std::string reportFile;
};

}  // namespace zorvan
