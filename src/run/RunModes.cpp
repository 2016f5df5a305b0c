// The two run modes: upload (optional validation, then the upload driver) and
// validate only.
#include <chrono>

#include "run/MessageIds.h"
#include "run/Program.h"
#include "run/SchemaValidation.h"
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

  if (!schemaFile.empty()) {
    values_.validationRunning = true;
    if (!FileExists(schemaFile)) {
      log_.Write(kError, "%s", FormatText(messages_.Text(msg::kFileNotFound), schemaFile));
      ShowErrorBox(msg::kSchemaNotFound, msg::kErrorCaption);
      return kExitNoCommit;
    }
    if (!ValidateDocument(uploadFile, schemaFile, log_, values_)) {
      log_.WriteMessage(kError, msg::kCannotValidate);
      // With a log the reasons are there; without one the box is all the
      // user sees.
      if (!log_.IsOpen()) ShowErrorBox(msg::kCannotValidate, msg::kErrorCaption);
      return kExitNoCommit;
    }
    values_.validationRunning = false;
  } else {
    log_.WriteMessage(kWarning, msg::kSkippingValidation);
  }

  bool committed = false;
  {
    std::unique_ptr<ui::ProgressWindow> progress = toolkit_->OpenProgress(ui::ProgressMode::Upload, messages_);
    committed = UploadCatalog(uploadFile, progress.get());
    progress->Close();
  }
  ShowCompletionBox(logFile, msg::kUploadCompleted, msg::kUploadCompletedQuestion);
  log_.WriteMessage(kProgress, msg::kEnd);
  return committed ? kExitSuccess : kExitNoCommit;
}

int Program::RunValidation(const std::string& uploadFile, const std::string& logFile, const std::string& schemaFile,
                           int logOption, int appendToLog) {
  const auto start = std::chrono::steady_clock::now();
  OpenLog(logFile, appendToLog, logOption);
  LogRunStart(uploadFile);

  bool passed = false;
  {
    std::unique_ptr<ui::ProgressWindow> progress = toolkit_->OpenProgress(ui::ProgressMode::Validation, messages_);
    if (!schemaFile.empty()) {
      values_.validationRunning = true;
      if (!FileExists(schemaFile)) {
        log_.Write(kError, "%s", FormatText(messages_.Text(msg::kFileNotFound), schemaFile));
        progress->Close();
        ShowErrorBox(msg::kSchemaNotFound, msg::kErrorCaption);
        return kExitNoCommit;
      }
      if (!ValidateDocument(uploadFile, schemaFile, log_, values_)) {
        log_.WriteMessage(kError, msg::kCannotValidate);
      } else {
        values_.validationRunning = false;
        passed = true;
      }
    } else {
      // Nothing was checked: the run completes, but it is no passed validation.
      log_.WriteMessage(kWarning, msg::kNoSchemaGiven);
    }
    progress->Close();
  }

  log_.WriteMessage(kProgress, msg::kElapsedTime, SecondsSince(start));
  log_.WriteMessage(kProgress, msg::kEnd);
  ShowCompletionBox(logFile, msg::kValidateCompleted, msg::kVerifyCompletedQuestion);
  return passed ? kExitSuccess : kExitNoCommit;
}

}  // namespace zorvan
