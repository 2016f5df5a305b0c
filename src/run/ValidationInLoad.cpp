/*
 * Turns the validity, XML and refused-entity events of a running parse into log lines and a
 * verdict. Prepare must succeed first, as it loads the schema and hands the validator to the
 * stream. During the parse the callbacks queue their lines through WriteLine, which holds warnings
 * back until an error has been counted. Conclude then decides from the error state and the
 * stream's seenWhole, and ValidateAlone uses the same schema for a separate read.
 */
#include "run/ValidationInLoad.h"

#include <utility>

#include "bmecat/XmlParser.h"
#include "run/ValidationText.h"

namespace zorvan {

namespace {

constexpr int kValidationErrorMessage = 133;  // line, column, code, text
constexpr int kValidatingUsingMessage = 192;
constexpr int kValidatorSetupMessage = 194;
constexpr int kValidationFailedMessage = 195;
constexpr int kValidatedMessage = 196;
constexpr int kErrorsReportedMessage = 231;
constexpr int kEntityRefusedMessage = 243;

}  // namespace

ValidationInLoad::ValidationInLoad(UploadLog& log, bmecat::RunValues& values) : log_(log), values_(values) {
  // The callbacks keep this object's address, so it must outlive any parse that uses the stream.
  stream_.onValidity = [this](const bmecat::RecordedXmlError& error) { return OnValidity(error); };
  stream_.onXmlError = [this](const bmecat::RecordedXmlError& error) { OnXmlError(error); };
  stream_.onRefusedEntity = [this](std::string_view url) { OnRefusedEntity(url); };
}

bool ValidationInLoad::Prepare(const std::string& schemaPath) {
  log_.WriteMessage(kProgress, kValidatingUsingMessage, schemaPath);
  bmecat::PrepareXmlParsing();
  schema_ = LoadSchema(schemaPath, log_);
  if (!schema_) return false;
  validator_.reset(xmlSchemaNewValidCtxt(schema_.get()));
  if (!validator_) {
    log_.WriteMessage(kError, kValidatorSetupMessage);
    return false;
  }
  // The stream borrows both pointers; schema_ and validator_ keep ownership and must outlast the
  // parse.
  stream_.validator = validator_.get();
  stream_.schema = schema_.get();
  return true;
}

bool ValidationInLoad::OnValidity(const bmecat::RecordedXmlError& error) {
  const bool warning = error.level == XML_ERR_WARNING;
  if (!warning) CountError();
  // The closure owns a copy of the text, because it may run long after this event has returned.
  WriteLine([this, level = warning ? kWarning : kError, line = error.line, column = error.column, code = error.code,
             text = ShortValidationText(std::string(error.text), log_.Messages())] {
    log_.WriteMessage(level, kValidationErrorMessage, line, column, code, text);
  });
  // Without a log file nobody would see the further errors: the first stops
  // the document.
  return warning || log_.IsOpen();
}

void ValidationInLoad::OnXmlError(const bmecat::RecordedXmlError& error) {
  const bool warning = error.level == XML_ERR_WARNING;
  if (!warning) CountError();
  // A fatal error raises errors_ as well, so Conclude tests this flag first to choose the closing
  // line.
  if (error.level == XML_ERR_FATAL) parserFailed_ = true;
  WriteLine([this, level = warning ? kWarning : kError, line = error.line, column = error.column, code = error.code,
             text = ShortValidationText(std::string(error.text), log_.Messages())] {
    log_.WriteMessage(level, kValidationErrorMessage, line, column, code, text);
  });
}

void ValidationInLoad::OnRefusedEntity(std::string_view url) {
  WriteLine([this, url = std::string(url)] { log_.WriteMessage(kWarning, kEntityRefusedMessage, url); });
}

void ValidationInLoad::CountError() {
  ++errors_;
  values_.validationErrorsReported = true;
  values_.validationRunning = true;
}

void ValidationInLoad::WriteLine(std::function<void()> write) {
  pending_.push_back(std::move(write));
  // Callers count an error before they queue its line, so two warnings followed by an error come
  // out as three lines in that order.
  if (errors_ > 0) WritePending();
}

void ValidationInLoad::WritePending() {
  // Ahead of what the log holds, and about no record of the load.
  const UnheldRecords unheld(log_);
  const ScopedRecord noRecord(log_, RecordContext{});
  for (const auto& write : pending_) write();
  pending_.clear();
}

ValidationInLoad::Verdict ValidationInLoad::Conclude() {
  // One counted error settles the verdict even if the parse stopped early; only a partial read
  // without errors stays open.
  if (!parserFailed_ && errors_ == 0 && !stream_.seenWhole) {
    pending_.clear();
    return Verdict::Unknown;
  }
  WritePending();
  const UnheldRecords unheld(log_);
  const ScopedRecord noRecord(log_, RecordContext{});
  if (parserFailed_) {
    log_.WriteMessage(kError, kValidationFailedMessage);
    return Verdict::Invalid;
  }
  if (errors_ > 0) {
    log_.WriteMessage(kWarning, kErrorsReportedMessage);
    return Verdict::Invalid;
  }
  log_.WriteMessage(kProgress, kValidatedMessage);
  return Verdict::Valid;
}

ValidationInLoad::Verdict ValidationInLoad::ValidateAlone(const std::string& documentPath) {
  const UnheldRecords unheld(log_);
  const ScopedRecord noRecord(log_, RecordContext{});
  // Dereferences schema_, so it needs an earlier Prepare that returned true.
  return ValidateWithSchema(documentPath, *schema_, log_, values_) ? Verdict::Valid : Verdict::Invalid;
}

}  // namespace zorvan
