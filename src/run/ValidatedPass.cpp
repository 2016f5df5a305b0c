// The upload's first pass with the schema validation in it, and the end of
// an upload whose document failed the validation.
#include "run/MessageIds.h"
#include "run/Program.h"
#include "run/StopSignals.h"
#include "run/ValidationInLoad.h"

namespace zorvan {

Program::LoadOutcome Program::LoadValidatedPass(const std::string& fileName, ui::ProgressWindow* progress,
                                                ValidationInLoad& validation) {
  // The validation's lines come first in the log and the load's after them,
  // as when the validation reads the document before the load: what the
  // load logs (and says on standard error) waits for the verdict.
  log_.Hold();
  holdingForValidation_ = true;
  struct EndHoldOnFailure {
    Program& program;
    bool armed = true;
    ~EndHoldOnFailure() {
      if (armed) program.EndValidationHold(true);
    }
  } endHold{*this};
  const LoadOutcome outcome = LoadDocument(fileName, progress, databaseOptions_, &validation.Stream());

  ValidationInLoad::Verdict verdict = validation.Conclude();
  // The load stopped the parse (or never started it) before the validator
  // saw the whole document: the document is validated on its own. A stopped
  // run is not.
  if (verdict == ValidationInLoad::Verdict::Unknown && StopSignals::Received() == 0)
    verdict = validation.ValidateAlone(fileName);
  endHold.armed = false;
  if (verdict == ValidationInLoad::Verdict::Invalid) {
    EndValidationHold(false);
    log_.ForgetReportEntries();
    ResetRun();
    return LoadOutcome::NotValid;
  }
  // A pass done again says nothing of itself.
  EndValidationHold(outcome != LoadOutcome::Redo);
  return outcome;
}

void Program::EndValidationHold(bool keep) {
  holdingForValidation_ = false;
  std::vector<std::string> said;
  said.swap(heldStandardError_);
  if (!keep) {
    log_.Discard();
    failureSaid_ = false;
    return;
  }
  log_.Release();
  for (const std::string& line : said) SayOnStandardError(line);
}

int Program::EndInvalidUpload() {
  reportOutcome_ = ReportOutcome::ValidationFailed;
  log_.WriteMessage(kError, msg::kCannotValidate);
  SayWhyOnStandardError(msg::kNotValidBecause);
  // With a log the reasons are there; without one the box is all the user
  // sees.
  if (!log_.IsOpen()) ShowErrorBox(msg::kCannotValidate, msg::kErrorCaption);
  return kExitNoCommit;
}

}  // namespace zorvan
