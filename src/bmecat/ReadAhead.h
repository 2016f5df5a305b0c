#pragma once
// Reads a document with libxml2 on a thread of its own while the calling
// thread hands the events to the dispatcher, so that the parse overlaps the
// database's work instead of adding to it. The calling thread sees exactly
// what a parse on it would have delivered: the same events, libxml2's errors
// and warnings and the refused entities among them at the same places, the
// bytes read, and nothing after the point where the dispatcher stopped the
// document. The parser runs ahead by a few hundred KiB of events at most.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bmecat/DocumentEvents.h"
#include "bmecat/EventChunk.h"
#include "bmecat/SchemaPlug.h"
#include "bmecat/XmlParser.h"

namespace zorvan::bmecat {

// Feeds the document into the parser (on the parsing thread); `onBytes` is
// to be called as FeedFile calls it (at most once per MiB and at the end).
using FeedCall =
    std::function<FeedResult(XmlPushParser& parser, const std::function<void(std::uint64_t, std::uint64_t)>& onBytes)>;

// What the calling thread is told besides the events; each may be empty.
struct ReadAheadReports {
  std::function<void(const RecordedXmlError&)> onXmlError;
  std::function<void(std::string_view url)> onRefusedEntity;
  std::function<void(std::uint64_t bytesRead, std::uint64_t totalBytes)> onBytes;
  // The errors and warnings of the schema validator that validates the
  // same blocks; false stops the document. With a validator a dispatcher
  // that stops the document stops only its own events: the blocks go on to
  // the end for the validator, whose reports and its parser's errors and
  // refused entities (the two below) still come; onXmlError and
  // onRefusedEntity stop with the dispatcher.
  std::function<bool(const RecordedXmlError&)> onValidity;
  std::function<void(const RecordedXmlError&)> onValidationXmlError;
  std::function<void(std::string_view url)> onValidationRefusedEntity;
  // At the end, before a failure is raised again: whether the validator saw
  // the whole document and every report of it was handed on.
  std::function<void(bool)> onValidatorEnd;
};

struct ReadAheadOutcome {
  bool parserCreated = true;
  // How feeding ended; Stopped when the dispatcher stopped the document.
  FeedResult fed;
  // The parser met no fatal error and nobody stopped it.
  bool readToEnd = false;
};

// Runs the read. A failure raised by the dispatcher stops the document and
// is raised again here, after the parsing thread has ended; so is a failure
// of the parsing thread itself. With a `validator` (made from `schema`) the
// schema validates the same blocks on a thread of its own (see
// ValidationThread.h); its reports go to onValidity and the two below it,
// in the order of the document and where one parse would have put them.
ReadAheadOutcome ReadAhead(const std::string& documentName, const FeedCall& feed, DocumentEvents& dispatcher,
                           const ReadAheadReports& reports, xmlSchemaValidCtxtPtr validator = nullptr,
                           xmlSchemaPtr schema = nullptr);

// libxml2's error as the log writes it.
RecordedXmlError RecordOf(const xmlError& error, const std::string& text);

}  // namespace zorvan::bmecat
