#include "bmecat/ReadAhead.h"

#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include <pthread.h>

#include "bmecat/ChunkChannel.h"
#include "bmecat/ContentHandler.h"
#include "bmecat/Dispatcher.h"
#include "bmecat/ValidationThread.h"

namespace zorvan::bmecat {

namespace {

// Four buffers of 256 KiB in flight: some hundred articles ahead, enough to
// cover the database's pauses, and a bounded megabyte of memory.
constexpr std::size_t kBuffersInFlight = 4;
// With a validator on its own thread, which the loading side waits for, the
// parse may run four MiB ahead: the validator then gets on while the load
// pauses (a batch of rows written, a time slice lost) instead of waiting for
// the parse, and the load gets on while the validator pauses.
constexpr std::size_t kBuffersInFlightValidating = 16;
constexpr std::size_t kBufferBytes = 256 * 1024;

// The parsing thread's reader of the document: writes every event into the
// current buffer and hands full buffers over. Once the loading side has
// stopped, every event answers E_FAIL, which stops the parser.
class EventRecorder final : public DocumentEvents {
 public:
  // `skipBlankAfterEndTags`: what the loading side's reader answers to
  // SkipsBlankTextAfterEndTags.
  EventRecorder(ChunkChannel& channel, bool skipBlankAfterEndTags)
      : channel_(channel), skipBlankAfterEndTags_(skipBlankAfterEndTags) {
    writer_.Reuse(channel.TakeEmpty());
  }

  Result StartElement(std::string_view localName, const Attributes& attributes) override {
    if (channel_.Cancelled()) return E_FAIL;
    writer_.StartElement(localName, attributes, line_);
    afterEndTag_ = false;
    return SendWhenFull();
  }
  void ElementLine(int line) override { line_ = line; }
  Result EndElement(std::string_view localName) override {
    if (channel_.Cancelled()) return E_FAIL;
    writer_.EndElement(localName);
    afterEndTag_ = true;
    return SendWhenFull();
  }
  Result Characters(std::string_view text) override {
    if (channel_.Cancelled()) return E_FAIL;
    if (afterEndTag_ && skipBlankAfterEndTags_ && TrimXmlText(text).empty()) return S_OK;
    writer_.Text(text);
    return SendWhenFull();
  }
  Result Refuse(const DocumentFault& fault) override {
    if (channel_.Cancelled()) return E_FAIL;
    writer_.Fault(fault);
    return SendWhenFull();
  }
  void XmlError(const xmlError& error) {
    writer_.XmlError(RecordOf(error, ErrorText(error)));
    SendWhenFull();
  }
  void RefusedEntity(std::string_view url) {
    writer_.RefusedEntity(url);
    SendWhenFull();
  }
  void BytesRead(std::uint64_t read, std::uint64_t total) {
    writer_.BytesRead(read, total);
    SendWhenFull();
  }
  // Hands over what the current buffer holds.
  void Flush() {
    if (!writer_.Empty()) channel_.Push(writer_.Take());
  }
  // Hands over what the current buffer holds and goes on with a fresh one:
  // events do not wait on this side while the parser reads through a
  // stretch that makes none.
  void HandOver() {
    if (writer_.Empty()) return;
    channel_.Push(writer_.Take());
    writer_.Reuse(channel_.TakeEmpty());
  }

 private:
  Result SendWhenFull() {
    if (writer_.Size() < channel_.BufferBytes()) return S_OK;
    const bool taken = channel_.Push(writer_.Take());
    writer_.Reuse(channel_.TakeEmpty());
    return taken ? S_OK : E_FAIL;
  }

  ChunkChannel& channel_;
  EventChunkWriter writer_;
  int line_ = 0;
  const bool skipBlankAfterEndTags_;
  bool afterEndTag_ = false;
};

struct ParsingResult {
  ReadAheadOutcome outcome;
  std::exception_ptr failure;
};

// Tells the validation thread that no further block comes, however the
// parse ends.
class InputEnd {
 public:
  explicit InputEnd(ValidationThread* validation) : validation_(validation) {}
  ~InputEnd() {
    if (validation_ != nullptr) validation_->EndInput();
  }
  InputEnd(const InputEnd&) = delete;
  InputEnd& operator=(const InputEnd&) = delete;

 private:
  ValidationThread* validation_;
};

void Parse(const std::string& documentName, const FeedCall& feed, bool reportBytes, bool skipBlankAfterEndTags,
           ValidationThread* validation, ChunkChannel& channel, ParsingResult& result) {
  // Named for ps, top and profilers.
  pthread_setname_np(pthread_self(), "zorvan-parse");
  const InputEnd inputEnd(validation);
  try {
    EventRecorder recorder(channel, skipBlankAfterEndTags);
    // libxml2 keeps its error handlers per thread: the messages that belong
    // to no parser context are caught here too.
    ScopedXmlErrorSink unattached([&recorder](const xmlError& error) { recorder.XmlError(error); });
    xmlSAXHandler sax = StreamingSaxHandler();
    CBMECatContentHandler handler(recorder);
    CBMECatContentHandler::InstallCallbacks(sax);
    XmlPushParser parser(sax, &handler, documentName);
    handler.Attach(parser);
    parser.OnError([&recorder](const xmlError& error) { recorder.XmlError(error); });
    parser.OnRefusedEntity([&recorder](std::string_view url) { recorder.RefusedEntity(url); });
    // The validation thread parses a copy of every block fed here.
    const bool validatorReady = validation == nullptr || validation->Ready();
    if (validation != nullptr && validatorReady)
      parser.CopyInputTo(
          [validation](const char* data, std::size_t size, bool last) { validation->Copy(data, size, last); });
    if (!parser.Valid() || !validatorReady) {
      result.outcome.parserCreated = false;
    } else {
      // Called as the document is read (at most once per MiB): what was
      // recorded goes over, and once the loading side has stopped the parser
      // stops too, also where no element follows for a while (comments).
      const auto onBytes = [&](std::uint64_t read, std::uint64_t total) {
        if (channel.Cancelled()) {
          parser.Stop();
          return;
        }
        if (reportBytes) recorder.BytesRead(read, total);
        recorder.HandOver();
      };
      result.outcome.fed = feed(parser, onBytes);
      // A failure of the recorder itself (memory) is raised on the loading side.
      handler.RethrowFailure();
      result.outcome.readToEnd = !parser.Failed();
    }
    recorder.Flush();
  } catch (...) {
    result.failure = std::current_exception();
  }
  channel.Finish();
}

// The loading side: hands every event of the buffers to the dispatcher and
// the reports, as the content handler would, until the end or until the
// dispatcher stops the document.
class Replay {
 public:
  Replay(DocumentEvents& dispatcher, const ReadAheadReports& reports, ValidationThread* validation)
      : dispatcher_(dispatcher), reports_(reports), validation_(validation) {}

  // False once the document has been stopped.
  bool Deliver(std::string_view buffer) {
    EventChunkReader reader(buffer);
    while (reader.Next(event_, attributes_)) {
      if (validation_ != nullptr && !readersStopped_ && IsDocumentEvent(event_.kind)) {
        AwaitValidator();
        if (stopped_) return false;
      }
      switch (event_.kind) {
        case RecordedKind::StartElement:
          ++elementEvents_;
          if (readersStopped_) break;
          dispatcher_.ElementLine(event_.line);
          Forward([&] { return dispatcher_.StartElement(event_.name, attributes_); });
          break;
        case RecordedKind::EndElement:
          ++elementEvents_;
          if (!readersStopped_) Forward([&] { return dispatcher_.EndElement(event_.name); });
          break;
        case RecordedKind::Text:
          if (!readersStopped_) Forward([&] { return dispatcher_.Characters(event_.name); });
          break;
        case RecordedKind::XmlError:
          if (reports_.onXmlError && !readersStopped_) CallFromParser([&] { reports_.onXmlError(event_.error); });
          if (reports_.onValidationXmlError && validation_ == nullptr)
            CallFromParser([&] { reports_.onValidationXmlError(event_.error); });
          break;
        case RecordedKind::ValidityError:
          if (reports_.onValidity && !reports_.onValidity(event_.error)) stopped_ = true;
          break;
        case RecordedKind::RefusedEntity:
          if (reports_.onRefusedEntity && !readersStopped_)
            CallFromParser([&] { reports_.onRefusedEntity(event_.name); });
          if (reports_.onValidationRefusedEntity && validation_ == nullptr)
            CallFromParser([&] { reports_.onValidationRefusedEntity(event_.name); });
          break;
        case RecordedKind::Fault:
          if (!readersStopped_) Forward([&] { return dispatcher_.Refuse(event_.fault); });
          break;
        case RecordedKind::BytesRead:
          if (reports_.onBytes) reports_.onBytes(event_.read, event_.total);
          break;
      }
      if (stopped_) return false;
    }
    return true;
  }

  // The validation's reports that are left, once its thread has ended.
  void DeliverRemainingReports() {
    while (!stopped_ && validation_->NextReport(kEveryEvent, report_)) Deliver(report_);
  }

  bool Stopped() const { return stopped_; }
  // The dispatcher stopped the document (with a validator the parse went on).
  bool ReadersStopped() const { return readersStopped_ || stopped_; }
  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr std::uint64_t kEveryEvent = ~std::uint64_t{0};

  static bool IsDocumentEvent(RecordedKind kind) {
    return kind == RecordedKind::StartElement || kind == RecordedKind::EndElement || kind == RecordedKind::Text ||
           kind == RecordedKind::Fault;
  }

  // The readers get the next element event (or the text and fault before
  // it) once the validator has begun it, after every report that came
  // before: an error stops the readers exactly where the validator's
  // reports would have stopped them in one parse.
  void AwaitValidator() {
    const std::uint64_t next = elementEvents_ + 1;
    if (validatorBegun_ < next) validatorBegun_ = validation_->WaitBegun(next);
    while (!stopped_ && validation_->NextReport(next, report_)) Deliver(report_);
  }

  void Deliver(const ValidationReport& report) {
    const RecordedXmlError error = report.Error();
    switch (report.kind) {
      case ValidationReport::Kind::Validity:
        if (reports_.onValidity && !reports_.onValidity(error)) stopped_ = true;
        break;
      case ValidationReport::Kind::XmlError:
        if (reports_.onValidationXmlError) CallFromParser([&] { reports_.onValidationXmlError(error); });
        break;
      case ValidationReport::Kind::RefusedEntity:
        if (reports_.onValidationRefusedEntity)
          CallFromParser([&] { reports_.onValidationRefusedEntity(report.text); });
        break;
    }
  }

  template <typename Call>
  void Forward(Call&& call) {
    if (!Failed(CallReader(std::forward<Call>(call), failure_))) return;
    if (reports_.onValidity) {
      readersStopped_ = true;
    } else {
      stopped_ = true;
    }
  }

  DocumentEvents& dispatcher_;
  const ReadAheadReports& reports_;
  RecordedEvent event_;
  Attributes attributes_;
  bool stopped_ = false;
  bool readersStopped_ = false;
  std::exception_ptr failure_;
  ValidationThread* validation_;
  ValidationReport report_;
  std::uint64_t elementEvents_ = 0;
  std::uint64_t validatorBegun_ = 0;
};

// Ends the parsing thread whatever way the loading side leaves: a loading
// side that stops early cancels the hand-over, so that the parser stops too.
class ParsingThread {
 public:
  ParsingThread(ChunkChannel& channel, std::thread thread) : channel_(channel), thread_(std::move(thread)) {}
  ~ParsingThread() { Join(); }
  ParsingThread(const ParsingThread&) = delete;
  ParsingThread& operator=(const ParsingThread&) = delete;

  void Cancel() { channel_.Cancel(); }
  void Join() {
    if (!thread_.joinable()) return;
    if (!finishedReading_) channel_.Cancel();
    thread_.join();
  }
  void ReadToEnd() { finishedReading_ = true; }

 private:
  ChunkChannel& channel_;
  std::thread thread_;
  bool finishedReading_ = false;
};

}  // namespace

RecordedXmlError RecordOf(const xmlError& error, const std::string& text) {
  return RecordedXmlError{static_cast<int>(error.level), error.line, error.int2, error.code, text};
}

ReadAheadOutcome ReadAhead(const std::string& documentName, const FeedCall& feed, DocumentEvents& dispatcher,
                           const ReadAheadReports& reports, xmlSchemaValidCtxtPtr validator, xmlSchemaPtr schema) {
  ChunkChannel channel(validator != nullptr ? kBuffersInFlightValidating : kBuffersInFlight, kBufferBytes);
  ParsingResult parsing;
  const bool reportBytes = static_cast<bool>(reports.onBytes);
  // Made before the parsing thread and ended after it.
  std::optional<ValidationThread> validation;
  if (validator != nullptr) validation.emplace(documentName, validator, schema);
  ValidationThread* const validating = validation ? &*validation : nullptr;
  const bool skipBlankAfterEndTags = dispatcher.SkipsBlankTextAfterEndTags();
  ParsingThread thread(channel, std::thread([&] {
                         Parse(documentName, feed, reportBytes, skipBlankAfterEndTags, validating, channel, parsing);
                       }));

  Replay replay(dispatcher, reports, validating);
  std::string buffer;
  while (channel.Pop(buffer)) {
    const bool goOn = replay.Deliver(buffer);
    channel.GiveBack(std::move(buffer));
    if (!goOn) break;
  }
  if (!replay.Stopped()) thread.ReadToEnd();
  if (validating != nullptr && replay.Stopped()) validating->Cancel();
  thread.Join();
  bool validatorSawWhole = true;
  if (validating != nullptr) {
    validating->WaitEnd();
    replay.DeliverRemainingReports();
    validatorSawWhole = validating->SawWhole();
  }

  if (reports.onValidatorEnd) {
    reports.onValidatorEnd(!replay.Stopped() && !parsing.failure && validatorSawWhole &&
                           parsing.outcome.fed.outcome == FeedOutcome::Completed && parsing.outcome.readToEnd);
  }
  replay.RethrowFailure();
  if (validating != nullptr) validating->RethrowFailure();
  if (replay.ReadersStopped()) {
    ReadAheadOutcome stopped = parsing.outcome;
    stopped.fed = FeedResult{FeedOutcome::Stopped, {}};
    stopped.readToEnd = false;
    return stopped;
  }
  if (parsing.failure) std::rethrow_exception(parsing.failure);
  return parsing.outcome;
}

}  // namespace zorvan::bmecat
