#pragma once
// The program object: it owns every program-wide object of one process (the
// message table, the log, the column sizes, the connection slots, the section
// store, the dispatch state, the run-wide values and the toolkit), makes the
// start-up decision and drives one run.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Messages.h"
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/RunContext.h"
#include "bmecat/RunValues.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "db/ConnectionLost.h"
#include "db/Configuration.h"
#include "run/RunReport.h"
#include "run/CommandLine.h"
#include "ui/RunParameters.h"
#include "ui/Toolkit.h"

namespace zorvan::bmecat {
struct StreamValidation;
}

namespace zorvan {

class ValidationInLoad;

// Exit status of the program.
enum ExitStatus : int {
  kExitSuccess = 0,   // an upload committed, or a validation passed
  kExitNoCommit = 1,  // a run ended without a commit, or a validation failed
  kExitUsage = 2,     // the usage box or the error box
};

// Makes the toolkit once the message table exists.
using ToolkitFactory = std::function<std::unique_ptr<ui::Toolkit>(const MessageTable&)>;

class Program {
 public:
  // `configuration` makes the configuration store the database reads its
  // connection strings from; empty: the server's INI store.
  Program(Language language, const ToolkitFactory& makeToolkit, db::ConfigurationFactory configuration = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Start-up: reads the arguments (without the program name), shows the usage
  // box or the main dialog or starts the run; returns the exit status.
  int Run(const std::vector<std::string>& arguments);

  // The two run modes; each returns the exit status of the run.
  int RunUpload(const std::string& uploadFile, const std::string& logFile, const std::string& schemaFile,
                int logOption, int appendToLog);
  int RunValidation(const std::string& uploadFile, const std::string& logFile, const std::string& schemaFile,
                    int logOption, int appendToLog);

  // The upload driver: opens the database, reads the document into it and
  // commits or rolls back. With `validation` the schema validates the
  // document in the same pass; NotValid: it failed, and nothing was loaded.
  enum class UploadResult { Committed, NotCommitted, NotValid };
  UploadResult UploadCatalog(const std::string& fileName, ui::ProgressWindow* progress,
                             ValidationInLoad* validation = nullptr);

  // The upload driver's reading step on connections the caller owns: the
  // document in memory goes through the same section readers and writers as
  // an upload, with these column widths. Nothing is opened, committed or
  // rolled back here; the caller runs the transaction. True when the whole
  // document was read and the run still counts as succeeded. A failure raised
  // by a writer is raised on. (For the fuzz target and the tests.)
  bool ReadDocument(std::string_view bytes, const db::ConnectionSlots& connections,
                    const db::ColumnSizes& columnSizes);

  void ShowCommandLineHelp();
  // One line on standard error, at once (a run may end soon after).
  void SayOnStandardError(const std::string& line);
  // At the end of a run that did not commit or pass: the reason on standard
  // error in one line (the first error of the run), unless a failure was
  // said there already.
  void SayWhyOnStandardError(int formatId);
  // A store that other users can read (it may hold passwords) is named on
  // standard error and in the log, as ssh does for its keys.
  void WarnIfStoreReadableByOthers();

  const MessageTable& Messages() const { return messages_; }
  UploadLog& Log() { return log_; }
  bmecat::RunValues& Values() { return values_; }
  bmecat::RunContext& Context() { return context_; }
  ui::Toolkit& Toolkit() { return *toolkit_; }
  RunParameters& Parameters() { return parameters_; }

 private:
  // Start-up after the command line was read.
  int RunParsed(bool argumentsPresent, const std::string& stoppedAt);
  int Guarded(const std::function<int()>& run);
  void OpenLog(const std::string& logFile, int appendToLog, int logOption);
  void LogRunStart(const std::string& uploadFile);
  void ShowErrorBox(int textId, int captionId);
  void RefuseLogFile(const RunParameters& parameters, LogFileClash clash, bool fromCommandLine);
  // The box at the end of a run: its outcome, then the plain text or, with a
  // log to open, the question.
  void ShowCompletionBox(const std::string& logFile, int outcomeId, int plainTextId, int questionTextId);
  // One pass of the upload driver over the document with these connection
  // options. NotStarted: the database could not be opened (nothing more is
  // reported); Redo: an optimistic transaction was spoiled and rolled back;
  // CommitUnknown: the connection was lost while the commit was on its way,
  // so whether the server committed is not known.
  // DryRun: read in full and rolled back as asked, where it would have
  // committed.
  // NotValid: the schema validation in the pass failed (all rolled back).
  enum class LoadOutcome { NotStarted, Committed, RolledBack, Redo, CommitUnknown, DryRun, NotValid };
  void WriteRunSummary(LoadOutcome outcome, double elapsedSeconds);
  // The failure that ended the run, to the log and to standard error.
  void ReportFailure(const std::string& failure);
  std::string LostConnectionText(const db::ConnectionLost& lost) const;
  LoadOutcome LoadDocument(const std::string& fileName, ui::ProgressWindow* progress,
                           const db::DatabaseOptions& options, bmecat::StreamValidation* validation = nullptr);
  // The upload driver's first pass, with the connection options of the run.
  LoadOutcome LoadFirstPass(const std::string& fileName, ui::ProgressWindow* progress);
  // The first pass with the schema validation in it: what the load logs is
  // held until the verdict, and dropped when the document is not valid.
  LoadOutcome LoadValidatedPass(const std::string& fileName, ui::ProgressWindow* progress,
                                ValidationInLoad& validation);
  // Ends the hold of LoadValidatedPass: the load's records and its line on
  // standard error are written (keep) or dropped.
  void EndValidationHold(bool keep);
  // The end of an upload whose document failed the validation.
  int EndInvalidUpload();
  // Back to the state before the upload driver's first pass.
  void ResetRun();
  // The report of the run to the file "/r" names, when it names one.
  void WriteReport();

  MessageTable messages_;
  UploadLog log_;
  db::ColumnSizes columnSizes_;
  db::ConnectionSlots connections_;
  bmecat::CatalogStore store_;
  bmecat::DispatchState dispatch_;
  bmecat::RunValues values_;
  std::unique_ptr<ui::Toolkit> toolkit_;
  bmecat::RunContext context_;
  db::ConfigurationFactory configuration_;
  RunParameters parameters_;
  // The first line said on standard error, for the report of a run refused
  // before it logged anything.
  std::string firstSaid_;
  // How the run ended, for its report.
  ReportOutcome reportOutcome_ = ReportOutcome::Refused;
  // How the run's database connections work (batching and caching on or off,
  // where the benchmark's counters go); read once from the environment.
  db::DatabaseOptions databaseOptions_ = db::DatabaseOptions::FromEnvironment();
  // Whether this run said a failure on standard error already.
  bool failureSaid_ = false;
  // While the validation's verdict is open: the failure to say on standard
  // error once the load's records are written.
  bool holdingForValidation_ = false;
  std::vector<std::string> heldStandardError_;
};

// Whether a window system is there for the desktop toolkit: DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM set and not empty.
bool DisplayAvailable();

}  // namespace zorvan
