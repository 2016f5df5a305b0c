#include "run/Program.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "run/CommandLine.h"
#include "run/MessageIds.h"
#include "server/ConfigStore.h"

namespace zorvan {

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

Program::Program(Language language, const ToolkitFactory& makeToolkit, db::ConfigurationFactory configuration)
    : messages_(language),
      log_(messages_),
      store_(columnSizes_, connections_),
      toolkit_(makeToolkit(messages_)),
      context_{log_, store_, dispatch_, values_, columnSizes_, connections_},
      configuration_(configuration ? std::move(configuration) : db::ConfigurationFactory(&server::MakeIniConfiguration)) {}

Program::~Program() = default;

int Program::Run(const std::vector<std::string>& arguments) {
  const bool argumentsPresent = !arguments.empty();
  switch (RecogniseInfoRequest(arguments)) {
    case InfoRequest::Help:
      std::printf("%s\n%s\n", messages_.Text(msg::kHelpText).c_str(), messages_.Text(msg::kHelpReportAndDryRun).c_str());
      return kExitSuccess;
    case InfoRequest::Version:
      std::printf("%s\n", FormatText(messages_.Text(msg::kVersionLine), std::string(ZORVAN_VERSION)).c_str());
      return kExitSuccess;
    case InfoRequest::None: break;
  }
  std::string stoppedAt;
  ParseCommandLine(arguments, parameters_, &stoppedAt);
  const int status = RunParsed(argumentsPresent, stoppedAt);
  WriteReport();
  return status;
}

int Program::RunParsed(bool argumentsPresent, const std::string& stoppedAt) {
  const bool uploadFileFound = CheckUploadFile(parameters_);

  ui::DialogResult result = ui::DialogResult::Ok;
  if (argumentsPresent) {
    // A word that ends the options is named: everything after it is ignored,
    // and a typo such as "/lo2" would otherwise pass unseen.
    if (!stoppedAt.empty()) SayOnStandardError(FormatText(messages_.Text(msg::kOptionsEndAt), stoppedAt));
    if (!uploadFileFound) {
      SayOnStandardError(parameters_.uploadFile.empty()
                             ? messages_.Text(msg::kNoUploadFile)
                             : FormatText(messages_.Text(msg::kUploadFileUnreadable), parameters_.uploadFile));
      ShowCommandLineHelp();
      return kExitUsage;
    }
  } else {
    // Without a window system the dialog cannot collect the values: the usage
    // box says how to give them on the command line.
    if (!toolkit_->HasMainDialog()) {
      ShowCommandLineHelp();
      return kExitUsage;
    }
    result = toolkit_->ShowMainDialog(parameters_, messages_);
  }

  if (result == ui::DialogResult::Cancel) return kExitNoCommit;
  // The report takes the warnings and errors about records, whatever the log
  // option; without a report nothing is kept.
  log_.KeepReportEntries(!parameters_.reportFile.empty());
  if (result == ui::DialogResult::Ok) {
    const RunParameters p = parameters_;
    // Checked before any file is opened for writing: the log would empty the
    // very file the run is to read.
    if (const LogFileClash clash = CheckLogFile(p); clash != LogFileClash::None) {
      RefuseLogFile(p, clash, argumentsPresent);
      return kExitUsage;
    }
    if (p.runMode == kUploadMode && !p.validateRequested)
      return Guarded([&] { return RunUpload(p.uploadFile, p.logFile, p.schemaFile, p.logOption, p.appendToLog); });
    if (p.runMode == kValidateMode && p.validateRequested)
      return Guarded([&] { return RunValidation(p.uploadFile, p.logFile, p.schemaFile, p.logOption, p.appendToLog); });
  }
  ShowErrorBox(msg::kError, msg::kError);
  return kExitUsage;
}

void Program::WriteReport() {
  if (parameters_.reportFile.empty()) return;
  RunReport report;
  report.catalogFile = parameters_.uploadFile;
  report.version = ZORVAN_VERSION;
  report.outcome = reportOutcome_;
  report.dryRun = parameters_.dryRun;
  // Why a run did not commit (or pass): its first error, as standard error
  // names it. A run that committed has no reason, whatever it reported.
  const bool succeeded = reportOutcome_ == ReportOutcome::Committed || reportOutcome_ == ReportOutcome::DryRun ||
                         reportOutcome_ == ReportOutcome::Valid;
  std::string reason = succeeded ? std::string() : log_.FirstError();
  // A run refused before anything was logged has its reason on standard error only.
  if (!succeeded && (reason.empty() || reason == " ")) reason = firstSaid_;
  report.reason = reason == " " ? std::string() : reason;
  report.counts = values_.counters;
  report.entries = log_.ReportEntries();
  std::string error;
  if (!WriteReportFile(parameters_.reportFile, report, error))
    SayOnStandardError(FormatText(messages_.Text(msg::kReportNotWritten), parameters_.reportFile, error));
}

void Program::SayOnStandardError(const std::string& line) {
  if (firstSaid_.empty()) firstSaid_ = line;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void Program::WarnIfStoreReadableByOthers() {
  const std::optional<std::string> path = server::FindStoreFile();
  struct stat info {};
  if (!path || ::stat(path->c_str(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
  const std::string text = FormatText(messages_.Text(msg::kStoreReadableByOthers), *path, *path);
  log_.Write(kWarning, "%s", text);
  SayOnStandardError("zorvan: " + text);
}

void Program::SayWhyOnStandardError(int formatId) {
  if (failureSaid_) return;
  failureSaid_ = true;
  const std::string reason = log_.FirstError();
  SayOnStandardError(FormatText(messages_.Text(formatId),
                                reason.empty() || reason == " " ? messages_.Text(msg::kReasonInTheLog) : reason));
}

int Program::Guarded(const std::function<int()>& run) {
  // The upload driver handles the failures of the document itself; this is
  // for anything else, so that the run never ends without a word.
  std::string reason;
  try {
    return run();
  } catch (const std::bad_alloc&) {
    reason = messages_.Text(msg::kOutOfMemory);
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (const db::ConnectionLost& lost) {
    reason = lost.cause().what();
  }
  const std::string text = FormatText(messages_.Text(msg::kUnexpectedFailure), reason);
  log_.Write(kError, "%s", text);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  return kExitNoCommit;
}

void Program::RefuseLogFile(const RunParameters& p, LogFileClash clash, bool fromCommandLine) {
  const std::string reason =
      clash == LogFileClash::CatalogFile
          ? FormatText(messages_.Text(msg::kLogIsTheCatalog), p.logFile, p.uploadFile)
          : FormatText(messages_.Text(msg::kLogIsTheSchema), p.logFile, p.schemaFile);
  SayOnStandardError(reason);
  // A command line is answered with its usage; the dialog's user gets the
  // reason in a box (a console box is the line above again, so none there).
  if (fromCommandLine) {
    ShowCommandLineHelp();
  } else if (toolkit_->HasMainDialog()) {
    toolkit_->ShowMessageBox(reason, messages_.Text(msg::kErrorCaption), ui::BoxIcon::Error, ui::BoxButtons::Ok);
  }
}

void Program::ShowCommandLineHelp() {
  toolkit_->ShowMessageBox(messages_.Text(msg::kUsage), messages_.Text(msg::kUsageCaption),
                           ui::BoxIcon::Information, ui::BoxButtons::Ok);
}

void Program::ShowErrorBox(int textId, int captionId) {
  toolkit_->ShowMessageBox(messages_.Text(textId), messages_.Text(captionId), ui::BoxIcon::Error,
                           ui::BoxButtons::Ok);
}

void Program::OpenLog(const std::string& logFile, int appendToLog, int logOption) {
  if (logFile.empty()) return;
  if (!log_.Open(logFile, appendToLog != 0, logOption)) {
    // The run goes on without a log; the user learns why nothing is written.
    std::fprintf(stderr, "%s\n", FormatText(messages_.Text(msg::kLogNotOpened), logFile).c_str());
    std::fflush(stderr);
  }
}

void Program::LogRunStart(const std::string& uploadFile) {
  log_.WriteMessage(kProgress, msg::kStarted);
  log_.Write(kProgress, "%s", FormatText(messages_.Text(msg::kUploadFileLine), uploadFile));
}

void Program::ShowCompletionBox(const std::string& logFile, int outcomeId, int plainTextId, int questionTextId) {
  const std::string caption = messages_.Text(msg::kCompletionCaption);
  const std::string outcome = messages_.Text(outcomeId) + "\n";
  // The question only makes sense when there is a log to open.
  if (logFile.empty() || !log_.IsOpen()) {
    toolkit_->ShowCompletion(outcome + messages_.Text(plainTextId), caption, ui::BoxButtons::Ok);
    return;
  }
  const ui::BoxAnswer answer = toolkit_->ShowCompletion(outcome + messages_.Text(questionTextId), caption,
                                                        ui::BoxButtons::YesNo);
  if (answer != ui::BoxAnswer::Yes) return;
  // Without a desktop application for text files the log is shown in a window of the program.
  if (toolkit_->DesktopCanOpen(logFile) && toolkit_->OpenWithDesktop(logFile)) return;
  toolkit_->ShowTextFile(logFile, logFile, messages_);
}

}  // namespace zorvan
