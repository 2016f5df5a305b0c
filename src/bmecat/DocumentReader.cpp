/*
 * Runs one parse of a document, from a file or from memory, and reduces it to true or false plus
 * log lines. With a dispatcher and ReadAhead mode the work goes to ReadAhead through a feed
 * callback; otherwise a DocumentRead couples handler, parser and optional validator on the calling
 * thread. Both ways share the same report functions, so an XML error gives the same log line in
 * either mode. In a sequential read the validator may go on after the readers have stopped, which
 * is why log reports and validation reports are passed on separately.
 */
#include "bmecat/DocumentReader.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <libxml/xmlerror.h>

#include "bmecat/ContentHandler.h"
#include "bmecat/ReadAhead.h"
#include "bmecat/XmlParser.h"

namespace zorvan::bmecat {

namespace {

constexpr int kXmlErrorMessage = 240;        // line, column, code, text
constexpr int kFileNotOpenedMessage = 190;   // path, reason
constexpr int kFileNotReadMessage = 203;     // path, reason
constexpr int kEntityRefusedMessage = 243;   // entity URL
constexpr int kEntityBytesExceededMessage = 522;  // line, entity name, limit in MiB
constexpr int kTooManyAttributesMessage = 660;    // line, limit

// Warnings at level 0, errors at level 1, each with its position.
void ReportXmlError(UploadLog& log, const RecordedXmlError& error) {
  // Two codes have messages of their own and return early; the rest share the general one with
  // line, column and code. The shift by 20 turns bytes into MiB: 8388608 would be shown as 8.
  if (error.code == kEntityBytesExceeded) {
    log.WriteMessage(kError, kEntityBytesExceededMessage, error.line, std::string(error.text),
                     static_cast<long>(kEntityBytesLimit >> 20));
    return;
  }
  if (error.code == kTooManyAttributes) {
    log.WriteMessage(kError, kTooManyAttributesMessage, error.line, kAttributesPerTagLimit);
    return;
  }
  // Only XML_ERR_WARNING becomes a warning; any other level, fatal or not, is logged as an error.
  const int level = error.level == XML_ERR_WARNING ? kWarning : kError;
  log.WriteMessage(level, kXmlErrorMessage, error.line, error.column, error.code, std::string(error.text));
}

void ReportRefusedEntity(UploadLog& log, std::string_view url) {
  log.WriteMessage(kWarning, kEntityRefusedMessage, std::string(url));
}

// One reading of one document on the calling thread.
class DocumentRead {
 public:
  // The handler is made before the parser, which takes its address as owner, and is attached once
  // the parser exists. The error callbacks capture this, so the object must stay in place while it
  // parses.
  DocumentRead(Dispatcher* dispatcher, UploadLog& log, const std::string& name) : log_(log) {
    xmlSAXHandler sax = StreamingSaxHandler();
    void* owner = nullptr;
    if (dispatcher != nullptr) {
      handler_ = std::make_unique<CBMECatContentHandler>(*dispatcher);
      CBMECatContentHandler::InstallCallbacks(sax);
      owner = handler_.get();
    } else {
      // Without a handler no element or text reaches anyone.
      SilenceDocumentEvents(sax);
    }
    parser_ = std::make_unique<XmlPushParser>(sax, owner, name);
    if (handler_) handler_->Attach(*parser_);
    parser_->OnError([this](const xmlError& error) { Report(error); });
    parser_->OnRefusedEntity([this](std::string_view url) { ReportRefused(url); });
  }

  XmlPushParser& Parser() { return *parser_; }

  // Puts the validator into this parse; false when libxml2 refuses it.
  bool Validate(StreamValidation& validation) {
    validation_ = &validation;
    // An onValidity that answers false ends the feeding of the whole parse, for the readers as
    // well as the validator; an empty onValidity lets it go on.
    plug_.emplace(*parser_, validation.validator, [this](const RecordedXmlError& error) {
      if (validation_->onValidity && !validation_->onValidity(error)) parser_->StopFeeding();
    });
    return plug_->Plugged();
  }

  // What comes after the readers stopped the document (the parse goes on
  // for a validator) is the validation's only.
  void Report(const xmlError& error) {
    // The text is held in a local so that it outlives both uses of the record below.
    const std::string text = ErrorText(error);
    const RecordedXmlError recorded = RecordOf(error, text);
    if (!ReadersStopped()) ReportXmlError(log_, recorded);
    if (validation_ != nullptr && validation_->onXmlError) validation_->onXmlError(recorded);
  }
  void ReportRefused(std::string_view url) {
    if (!ReadersStopped()) ReportRefusedEntity(log_, url);
    if (validation_ != nullptr && validation_->onRefusedEntity) validation_->onRefusedEntity(url);
  }
  bool ReadersStopped() const { return handler_ && handler_->StoppedDocument(); }

  // Raises a failure kept by the handler; otherwise whether the document was
  // read to its end.
  bool Finish() {
    // Comes first, so that a failure raised in a reader reaches the caller as that failure and not
    // as a plain false.
    if (handler_) handler_->RethrowFailure();
    return parser_->Valid() && !parser_->Failed() && !ReadersStopped();
  }

 private:
  UploadLog& log_;
  // Declared before the parser and therefore destroyed after it, since the parser holds the
  // handler's address as its owner.
  std::unique_ptr<CBMECatContentHandler> handler_;
  std::unique_ptr<XmlPushParser> parser_;
  StreamValidation* validation_ = nullptr;
  std::optional<SchemaPlug> plug_;  // ended before the parser
};

// The read on a parsing thread of its own; the log is written on this one.
ReadAheadOutcome ReadAheadInto(const std::string& name, const FeedCall& feed, Dispatcher& dispatcher, UploadLog& log,
                               const ParseProgress& progress, StreamValidation* validation = nullptr) {
  ReadAheadReports reports;
  reports.onXmlError = [&log](const RecordedXmlError& error) { ReportXmlError(log, error); };
  reports.onRefusedEntity = [&log](std::string_view url) { ReportRefusedEntity(log, url); };
  reports.onBytes = progress.onBytes;
  if (validation != nullptr) {
    reports.onValidity = validation->onValidity;
    reports.onValidationXmlError = validation->onXmlError;
    reports.onValidationRefusedEntity = validation->onRefusedEntity;
    // Read ahead, seenWhole comes from the validator's own end report; the sequential path works
    // it out in ParseDocument.
    reports.onValidatorEnd = [validation](bool sawWhole) { validation->seenWhole = sawWhole; };
  }
  return ReadAhead(name, feed, dispatcher, reports, validation != nullptr ? validation->validator : nullptr,
                   validation != nullptr ? validation->schema : nullptr);
}

// What the log says of a file that could not be read; true when it was.
bool ReportFeedOutcome(const std::string& path, const FeedResult& fed, UploadLog& log) {
  switch (fed.outcome) {
    case FeedOutcome::OpenFailed: log.WriteMessage(kError, kFileNotOpenedMessage, path, fed.systemError); return false;
    case FeedOutcome::ReadFailed: log.WriteMessage(kError, kFileNotReadMessage, path, fed.systemError); return false;
    // Any other outcome means only that the file itself gave no trouble; callers still have to ask
    // whether the document was read to its end.
    default: return true;
  }
}

void ReportParserNotCreated(const std::string& path, UploadLog& log) {
  log.WriteMessage(kError, kFileNotOpenedMessage, path, std::string("parser cannot be created"));
}

}  // namespace

bool ParseDocument(const std::string& path, Dispatcher* dispatcher, UploadLog& log, const ParseProgress& progress,
                   ReadMode mode, StreamValidation* validation) {
  // Cleared up front, so that every early return below leaves it false.
  if (validation != nullptr) validation->seenWhole = false;
  // Without a dispatcher there is nobody to read ahead for, so even ReadAhead mode takes the
  // sequential path.
  if (mode == ReadMode::ReadAhead && dispatcher != nullptr) {
    const FeedCall feed = [&path](XmlPushParser& parser, const std::function<void(std::uint64_t, std::uint64_t)>& onBytes) {
      return FeedFile(path, parser, onBytes);
    };
    const ReadAheadOutcome outcome = ReadAheadInto(path, feed, *dispatcher, log, progress, validation);
    if (!outcome.parserCreated) {
      ReportParserNotCreated(path, log);
      return false;
    }
    // The feed outcome is asked first because the call also writes the log line; the other way
    // round, an unreadable file would go unreported whenever readToEnd is false.
    return ReportFeedOutcome(path, outcome.fed, log) && outcome.readToEnd;
  }

  DocumentRead read(dispatcher, log, path);
  // Declared after `read`, so it ends first and its callback cannot reach a destroyed object.
  ScopedXmlErrorSink unattached([&read](const xmlError& error) { read.Report(error); });
  if (!read.Parser().Valid() || (validation != nullptr && !read.Validate(*validation))) {
    ReportParserNotCreated(path, log);
    return false;
  }
  const FeedResult fed = FeedFile(path, read.Parser(), progress.onBytes);
  if (!ReportFeedOutcome(path, fed, log)) {
    // A file that fails partway may already have handed events to the dispatcher. Finish is called
    // for the failure it may raise; its answer is dropped, as the result is false anyway.
    if (fed.outcome == FeedOutcome::ReadFailed) read.Finish();
    return false;
  }
  // Set before Finish, which may throw. ReadersStopped is left out on purpose of the validation:
  // if the dispatcher stops at the first section but the parse runs to the end, seenWhole is true
  // while the function returns false.
  if (validation != nullptr)
    validation->seenWhole = fed.outcome == FeedOutcome::Completed && read.Parser().Valid() && !read.Parser().Failed();
  return read.Finish();
}

bool ParseMemory(std::string_view bytes, Dispatcher* dispatcher, UploadLog& log, ReadMode mode) {
  if (mode == ReadMode::ReadAhead && dispatcher != nullptr) {
    const FeedCall feed = [bytes](XmlPushParser& parser,
                                  const std::function<void(std::uint64_t, std::uint64_t)>& onBytes) {
      return FeedMemory(bytes, parser, onBytes);
    };
    // The empty progress means no byte reports. The feed holds only a view, so the caller's memory
    // must stay valid until this call returns.
    const ReadAheadOutcome outcome = ReadAheadInto("memory", feed, *dispatcher, log, {});
    return outcome.parserCreated && outcome.readToEnd;
  }

  DocumentRead read(dispatcher, log, "memory");
  ScopedXmlErrorSink unattached([&read](const xmlError& error) { read.Report(error); });
  if (!read.Parser().Valid()) return false;
  FeedMemory(bytes, read.Parser());
  return read.Finish();
}

}  // namespace zorvan::bmecat
