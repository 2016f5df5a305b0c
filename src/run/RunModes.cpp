// The two run modes: upload (optional validation, then the upload driver) and
// validate only.
#include <chrono>

#include "run/MessageIds.h"
#include "run/Program.h"
#include "run/SchemaValidation.h"
#include "run/ValidationInLoad.h"
#include "ui/FileExists.h"

namespace zorvan {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int Program::RunUpload(const std::string& uploadFile, const std::string& logFile, const std::string& schemaFile,
                       int logOption, int appendToLog) {
  OpenLog(logFile, appendToLog, logOption);
  LogRunStart(uploadFile);
  if (parameters_.dryRun) log_.WriteMessage(kProgress, msg::kDryRunStarted);
  WarnIfStoreReadableByOthers();

  ValidationInLoad validation(log_, values_);
  const bool validating = !schemaFile.empty();
  if (validating) {
    values_.validationRunning = true;
    if (!FileExists(schemaFile)) {
      log_.Write(kError, "%s", FormatText(messages_.Text(msg::kFileNotFound), schemaFile));
      ShowErrorBox(msg::kSchemaNotFound, msg::kErrorCaption);
      return kExitNoCommit;
    }
    if (!validation.Prepare(schemaFile)) return EndInvalidUpload();
    // The schema validates the load's own pass (see ValidationInLoad.h).
    values_.validationRunning = false;
  } else {
    log_.WriteMessage(kWarning, msg::kSkippingValidation);
  }

  // The toolkit runs the upload on one thread of its own while the progress
  // window keeps drawing; every database call of the run stays on that thread.
  const int result = toolkit_->RunWithProgress(ui::ProgressMode::Upload, messages_, [&](ui::ProgressWindow& progress) {
    return static_cast<int>(UploadCatalog(uploadFile, &progress, validating ? &validation : nullptr));
  });
  if (result == static_cast<int>(UploadResult::NotValid)) return EndInvalidUpload();
  const bool committed = result == static_cast<int>(UploadResult::Committed);
  if (!committed) SayWhyOnStandardError(msg::kNotCommittedBecause);
  // A dry run never commits: its box says whether the load would have.
  const int outcomeText = parameters_.dryRun ? (committed ? msg::kDryRunWouldCommit : msg::kDryRunWouldNotCommit)
                          : committed        ? msg::kOutcomeCommitted
                                             : msg::kOutcomeRolledBack;
  ShowCompletionBox(logFile, outcomeText, msg::kUploadCompleted, msg::kUploadCompletedQuestion);
  log_.WriteMessage(kProgress, msg::kEnd);
  return committed ? kExitSuccess : kExitNoCommit;
}

int Program::RunValidation(const std::string& uploadFile, const std::string& logFile, const std::string& schemaFile,
                           int logOption, int appendToLog) {
  const auto start = std::chrono::steady_clock::now();
  OpenLog(logFile, appendToLog, logOption);
  LogRunStart(uploadFile);

  // The validation works while the progress window is shown (on a thread of
  // the toolkit's, see RunUpload); the error box follows once it is closed.
  enum Outcome : int { kFailed = 0, kPassed = 1, kSchemaMissing = 2 };
  const int outcome = toolkit_->RunWithProgress(ui::ProgressMode::Validation, messages_, [&](ui::ProgressWindow&) {
    if (schemaFile.empty()) {
      // Nothing was checked: the run completes, but it is no passed validation.
      log_.WriteMessage(kWarning, msg::kNoSchemaGiven);
      return static_cast<int>(kFailed);
    }
    values_.validationRunning = true;
    if (!FileExists(schemaFile)) {
      log_.Write(kError, "%s", FormatText(messages_.Text(msg::kFileNotFound), schemaFile));
      return static_cast<int>(kSchemaMissing);
    }
    if (!ValidateDocument(uploadFile, schemaFile, log_, values_)) {
      log_.WriteMessage(kError, msg::kCannotValidate);
      return static_cast<int>(kFailed);
    }
    values_.validationRunning = false;
    return static_cast<int>(kPassed);
  });
  if (outcome == kSchemaMissing) {
    ShowErrorBox(msg::kSchemaNotFound, msg::kErrorCaption);
    return kExitNoCommit;
  }
  const bool passed = outcome == kPassed;
  reportOutcome_ = passed ? ReportOutcome::Valid : ReportOutcome::ValidationFailed;

  log_.WriteMessage(kProgress, msg::kElapsedTime, SecondsSince(start));
  log_.WriteMessage(kProgress, msg::kEnd);
  int outcomeText = msg::kOutcomeValid;
  if (schemaFile.empty()) {
    SayOnStandardError(messages_.Text(msg::kNoSchemaOnStandardError));
    outcomeText = msg::kOutcomeNoSchema;
  } else if (!passed) {
    SayWhyOnStandardError(msg::kNotValidBecause);
    outcomeText = msg::kOutcomeNotValid;
  }
  ShowCompletionBox(logFile, outcomeText, msg::kValidateCompleted, msg::kVerifyCompletedQuestion);
  return passed ? kExitSuccess : kExitNoCommit;
}

}  // namespace zorvan
