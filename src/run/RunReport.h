#pragma once
// The machine-readable report of a run ("/r FILE"): one JSON object with the
// run's outcome, its counts and one entry per warning or error about a
// record of the document (the records that were not written as the
// document gives them), written at the end of the run whatever its outcome.
#include <string>
#include <vector>

#include "base/RecordContext.h"
#include "bmecat/RunValues.h"

namespace zorvan {

// How a run ended, as the report names it.
enum class ReportOutcome {
  Refused,           // ended before the document was loaded (nothing was read into the database)
  Committed,
  RolledBack,
  CommitUnknown,     // the connection was lost while the commit was on its way
  DryRun,            // read in full and rolled back as asked; it would have committed
  DryRunRolledBack,  // a dry run that would not have committed either
  ValidationFailed,
  Valid,             // a validation-only run that passed
};

// The outcome's word in the report: "committed", "rolled_back", ...
const char* ReportOutcomeName(ReportOutcome outcome);

struct RunReport {
  std::string catalogFile;
  std::string version;
  ReportOutcome outcome = ReportOutcome::Refused;
  bool dryRun = false;
  // The first error of the run, when there was one.
  std::string reason;
  bmecat::RunCounters counts;
  std::vector<ReportEntry> entries;
};

// The report as JSON text (two-space indentation, a final newline). Texts
// that are no valid UTF-8 have their damaged bytes replaced.
std::string ReportAsJson(const RunReport& report);

// Writes the report to `path`; false with `error` set when it cannot be written.
bool WriteReportFile(const std::string& path, const RunReport& report, std::string& error);

}  // namespace zorvan
