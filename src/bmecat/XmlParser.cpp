/*
 * Feeds XML documents block by block to libxml2's push parser and brings its errors, refused
 * entities and the limits set here to handlers kept per parser. The constructor hangs a tag on the
 * libxml2 context; the callbacks, which are plain functions, find their handlers through it, and a
 * context without a tag is treated as a schema's. FeedFile and FeedMemory cut the input into
 * blocks and go on until the last block or until Failed() is true. Fatal conditions found here
 * therefore clear wellFormed as well as stopping libxml2.
 */
#include "bmecat/XmlParser.h"

#include "bmecat/GzipFeed.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>
#include <libxml/globals.h>
#include <libxml/xmlIO.h>

namespace zorvan::bmecat {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::uint64_t kProgressStep = 1024 * 1024;

// Null for a context that carries no tag with our marker. The comparison is by the marker's
// address, so the marker must stay the tag's way of being recognised whenever DocumentTag changes.
const XmlPushParser::DocumentTag* DocumentTagOf(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->_private == nullptr) return nullptr;
  const auto* tag = static_cast<const XmlPushParser::DocumentTag*>(ctxt->_private);
  return tag->marker == &XmlPushParser::kDocumentMarker ? tag : nullptr;
}

// A document never loads an external entity or DTD; a schema may load the
// files it includes or imports, but never from a network.
xmlParserInputPtr SafeEntityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  // The loader serves the whole process, so this test is what separates documents from schemas. A
  // document's request is reported with its URL, else its public identifier, else an empty text,
  // and gets no input.
  if (const auto* tag = DocumentTagOf(ctxt)) {
    if (tag->onRefused) CallFromParser([&] { tag->onRefused(url != nullptr ? url : (id != nullptr ? id : "")); });
    return nullptr;
  }
  return xmlNoNetExternalEntityLoader(url, id, ctxt);
}

// The parse options load no external entity and no external DTD, and
// libxml2 then leaves them out without a word. These stand-ins for the SAX2
// look-ups say so (once per entity) through the refused-entity handler, so
// that the log tells what the document asked for and did not get.
void ReportNotLoaded(void* callbackContext, const xmlChar* systemId, const xmlChar* publicId) {
  auto* tag = const_cast<XmlPushParser::DocumentTag*>(DocumentTagOf(static_cast<xmlParserCtxtPtr>(callbackContext)));
  if (tag == nullptr || !tag->onRefused) return;
  const xmlChar* id = systemId != nullptr ? systemId : publicId;
  const std::string url = id != nullptr ? reinterpret_cast<const char*>(id) : "";
  // Keyed by the identifier, not by the entity's name: two entities with the same system
  // identifier give one report.
  if (!tag->refusedReported.insert(url).second) return;
  CallFromParser([&] { tag->onRefused(url); });
}

// Counts the text an internal entity's reference delivers; false once the
// document's entities have delivered more than kEntityBytesLimit: the error
// is raised (once), the parsing stops, and the reference is left unresolved.
bool CountEntityText(void* callbackContext, const xmlEntity& entity) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(callbackContext);
  auto* tag = const_cast<XmlPushParser::DocumentTag*>(DocumentTagOf(ctxt));
  if (tag == nullptr) return true;
  if (tag->entityLimitReached) return false;
  // Added at each look-up, not once per declaration: an entity of 1,000 bytes looked up 50 times
  // adds 50,000. A sum equal to the limit still passes.
  tag->entityBytes += static_cast<std::uint64_t>(entity.length > 0 ? entity.length : 0);
  if (tag->entityBytes <= kEntityBytesLimit) return true;
  tag->entityLimitReached = true;
  // Inside an entity `ctxt` may be a context of its own that shares the tag. The error is placed
  // at the document's line and column, where the user can find the reference.
  xmlParserCtxtPtr document = tag->context != nullptr ? tag->context : ctxt;
  xmlError error{};
  error.domain = XML_FROM_PARSER;
  error.code = kEntityBytesExceeded;
  error.level = XML_ERR_FATAL;
  // The message is the bare entity name, and the entity owns that memory: a handler that keeps the
  // error has to copy it.
  error.message = const_cast<char*>(reinterpret_cast<const char*>(entity.name));
  error.line = document->input != nullptr ? document->input->line : 0;
  error.int2 = document->input != nullptr ? document->input->col : 0;
  error.ctxt = document;
  if (tag->onError) CallFromParser([&] { tag->onError(error); });
  // The entity's own parse (a context of its own) ends too, without
  // reporting the references it is left with.
  if (ctxt != document) xmlStopParser(ctxt);
  xmlStopParser(document);
  // Failed() looks at wellFormed, so without this line the feeding loops would not learn that the
  // parser was stopped.
  document->wellFormed = 0;
  return false;
}

xmlEntityPtr GetEntityReportingExternal(void* callbackContext, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetEntity(callbackContext, name);
  if (entity != nullptr && entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY)
    ReportNotLoaded(callbackContext, entity->SystemID, entity->ExternalID);
  // Predefined entities such as `&amp;` have another type and are not counted.
  if (entity != nullptr && entity->etype == XML_INTERNAL_GENERAL_ENTITY && !CountEntityText(callbackContext, *entity))
    return nullptr;
  return entity;
}

xmlEntityPtr GetParameterEntityReportingExternal(void* callbackContext, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetParameterEntity(callbackContext, name);
  if (entity != nullptr && entity->etype == XML_EXTERNAL_PARAMETER_ENTITY)
    ReportNotLoaded(callbackContext, entity->SystemID, entity->ExternalID);
  return entity;
}

void ExternalSubsetReported(void* callbackContext, const xmlChar* name, const xmlChar* externalId,
                            const xmlChar* systemId) {
  // SAX passes the public identifier first, ReportNotLoaded takes the system identifier first,
  // hence the swap. A DOCTYPE with an internal subset only has neither and is not reported.
  if (externalId != nullptr || systemId != nullptr) ReportNotLoaded(callbackContext, systemId, externalId);
  xmlSAX2ExternalSubset(callbackContext, name, externalId, systemId);
}

// The parser is found through the error's own context, not the user data; an error whose context
// has no tag is dropped here.
void RouteError(void* /*userData*/, xmlErrorPtr error) {
  if (error == nullptr) return;
  const auto* tag = DocumentTagOf(static_cast<xmlParserCtxtPtr>(error->ctxt));
  if (tag != nullptr && tag->onError) CallFromParser([&] { tag->onError(*error); });
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// XML_PARSE_NOENT and XML_PARSE_DTDLOAD are left out on purpose: with them libxml2 would ask
// SafeEntityLoader for what it now skips.
int DocumentParseOptions() { return XML_PARSE_NONET | XML_PARSE_BIG_LINES; }

void PrepareXmlParsing() {
  // Parsers may be constructed on several threads at once; call_once makes the later ones wait
  // until libxml2 is initialised and the loader is in place.
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(SafeEntityLoader);
  });
}

xmlSAXHandler StreamingSaxHandler() {
  xmlSAXHandler sax{};
  xmlSAXVersion(&sax, 2);
  sax.reference = nullptr;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  return sax;
}

// Only content events are removed. The entity and DTD callbacks stay, so entities are still
// declared, looked up and reported.
void SilenceDocumentEvents(xmlSAXHandler& sax) {
  sax.startElementNs = nullptr;
  sax.endElementNs = nullptr;
  sax.startElement = nullptr;
  sax.endElement = nullptr;
  sax.characters = nullptr;
  sax.cdataBlock = nullptr;
  sax.ignorableWhitespace = nullptr;
}

XmlPushParser::XmlPushParser(const xmlSAXHandler& sax, void* owner, const std::string& fileName)
    : tag_{&kDocumentMarker, owner, {}, {}, {}} {
  PrepareXmlParsing();
  xmlSAXHandler copy = sax;
  // libxml2 calls serror only when this magic number is set.
  copy.initialized = XML_SAX2_MAGIC;
  copy.serror = &RouteError;
  // Only libxml2's defaults are exchanged; a callback the caller has set itself is kept.
  if (copy.getEntity == &xmlSAX2GetEntity) copy.getEntity = &GetEntityReportingExternal;
  if (copy.getParameterEntity == &xmlSAX2GetParameterEntity)
    copy.getParameterEntity = &GetParameterEntityReportingExternal;
  if (copy.externalSubset == &xmlSAX2ExternalSubset) copy.externalSubset = &ExternalSubsetReported;
  // With null user data libxml2 passes the context itself to the callbacks, which the casts above
  // and the xmlSAX2 functions rely on.
  ctxt_ = xmlCreatePushParserCtxt(&copy, nullptr, nullptr, 0, fileName.c_str());
  if (ctxt_ == nullptr) return;
  xmlCtxtUseOptions(ctxt_, DocumentParseOptions());
  // The context now points into this object, which must therefore stay at its address while the
  // context lives.
  ctxt_->_private = &tag_;
  tag_.context = ctxt_;
}

XmlPushParser::~XmlPushParser() {
  if (ctxt_ == nullptr) return;
  // The SAX2 defaults make a document node (for the internal subset's
  // entities); it belongs to us.
  if (ctxt_->myDoc != nullptr) {
    xmlFreeDoc(ctxt_->myDoc);
    ctxt_->myDoc = nullptr;
  }
  xmlFreeParserCtxt(ctxt_);
}

void XmlPushParser::DecideGuarding(const char* data, std::size_t size) {
  // An empty block decides nothing; the next one with bytes does. `<?` turns the guard on, `<`
  // followed by a zero byte turns it off.
  if (size == 0) return;
  const auto first = static_cast<unsigned char>(data[0]);
  const bool asciiStart = first == '<' || first == ' ' || first == '\t' || first == '\n' || first == '\r';
  // A UTF-8 byte order mark, or an ASCII character not followed by a zero
  // byte (which would make it UTF-16 little endian).
  const bool ascii = first == 0xEF || (asciiStart && (size < 2 || data[1] != '\0'));
  guarding_ = ascii ? Guarding::On : Guarding::Off;
}

void XmlPushParser::RefuseManyAttributes() {
  xmlError error{};
  error.domain = XML_FROM_PARSER;
  error.code = kTooManyAttributes;
  error.level = XML_ERR_FATAL;
  error.line = Line();
  error.int2 = Column();
  error.ctxt = ctxt_;
  if (tag_.onError) CallFromParser([&] { tag_.onError(error); });
  xmlStopParser(ctxt_);
  ctxt_->wellFormed = 0;
}

void XmlPushParser::Feed(const char* data, std::size_t size, bool last) {
  // Comes before the Failed() test and the splitting below, so the receiver gets each block whole,
  // even after this parser has stopped.
  if (copyInput_) copyInput_(data, size, last);
  if (ctxt_ == nullptr || Failed()) return;
  if (guarding_ == Guarding::Undecided) DecideGuarding(data, size);
  std::size_t from = 0;
  while (guarding_ == Guarding::On && from < size) {
    // The offset counts from `from`: after a result of 1000 the first 1000 bytes are parsed and
    // the scan resumes behind them.
    const std::size_t at = attributeGuard_.Scan(data + from, size - from);
    if (at == AttributeCountGuard::kNone) break;
    // Parsed up to there, the parser waits for the end of that start tag,
    // unless the tag stands in a comment or a CDATA section.
    xmlParseChunk(ctxt_, data + from, static_cast<int>(at), 0);
    from += at;
    if (Failed()) return;
    if (ctxt_->instate == XML_PARSER_START_TAG) {
      RefuseManyAttributes();
      return;
    }
    attributeGuard_.Pass();
  }
  // Called even when no bytes remain: the last call must reach libxml2 for it to notice a document
  // that breaks off.
  xmlParseChunk(ctxt_, data + from, static_cast<int>(size - from), last ? 1 : 0);
}

void XmlPushParser::Stop() {
  stopped_ = true;
  // When reading on for the validator, the libxml2 call in progress runs to the end of its bytes;
  // later calls of Feed parse nothing, since stopped_ makes Failed() true.
  if (ctxt_ != nullptr && !readOnForValidator_) xmlStopParser(ctxt_);
}

bool XmlPushParser::Failed() const {
  return ctxt_ == nullptr || stopped_ || ctxt_->wellFormed == 0;
}

int XmlPushParser::Line() const { return ctxt_ != nullptr && ctxt_->input != nullptr ? ctxt_->input->line : 0; }

int XmlPushParser::Column() const { return ctxt_ != nullptr && ctxt_->input != nullptr ? ctxt_->input->col : 0; }

FeedResult FeedMemory(std::string_view bytes, XmlPushParser& parser,
                      const std::function<void(std::uint64_t, std::uint64_t)>& onBytes) {
  constexpr std::size_t kBlock = 256 * 1024;
  std::size_t offset = 0;
  // The body runs at least once, so empty input is still fed as a last block of size 0. 600 KiB go
  // in as 256, 256 and 88 KiB, the third marked last.
  do {
    const std::size_t size = std::min(kBlock, bytes.size() - offset);
    const bool last = offset + size == bytes.size();
    parser.Feed(bytes.data() + offset, size, last);
    offset += size;
    if (onBytes) onBytes(offset, bytes.size());
    if (last) break;
  } while (!parser.Failed());
  return FeedResult{parser.Failed() ? FeedOutcome::Stopped : FeedOutcome::Completed, {}};
}

FeedResult FeedFile(const std::string& path, XmlPushParser& parser,
                    const std::function<void(std::uint64_t, std::uint64_t)>& onBytes) {
  FeedResult result;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    result.outcome = FeedOutcome::OpenFailed;
    result.systemError = std::strerror(errno);
    return result;
  }
  // Stays 0 when the size cannot be found, so onBytes must accept a total of 0.
  std::uint64_t total = 0;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > 0) total = static_cast<std::uint64_t>(size);
    std::rewind(file.get());
  }
  if (StartsWithGzipMagic(file.get())) return FeedGzip(file.get(), total, parser, onBytes);

  std::vector<char> block(kBlockSize);
  std::uint64_t read = 0;
  std::uint64_t reported = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got < block.size() && std::ferror(file.get())) {
      result.outcome = FeedOutcome::ReadFailed;
      result.systemError = std::strerror(errno);
      return result;
    }
    // A file of exactly 512 KiB gives two full blocks, neither marked last; the third read returns
    // 0 bytes at the end of file and closes the document.
    const bool last = got < block.size() && std::feof(file.get());
    read += got;
    parser.Feed(block.data(), got, last);
    if (parser.Failed()) {
      result.outcome = FeedOutcome::Stopped;
      break;
    }
    // With blocks of 256 KiB this reports after every fourth one, and once more at the end with
    // the full count.
    if (onBytes && (last || read - reported >= kProgressStep)) {
      reported = read;
      onBytes(read, total);
    }
    if (last) break;
  }
  return result;
}

namespace {
// libxml2's unstructured notes are not for the user; the structured errors
// carry everything that is.
void DropGenericNote(void*, const char*, ...) {}
}  // namespace

// The previous handlers are saved before the body replaces them. As libxml2 keeps them per thread,
// a sink must be destroyed on the thread that made it, and nested sinks in reverse order.
ScopedXmlErrorSink::ScopedXmlErrorSink(XmlErrorHandler handler)
    : handler_(std::move(handler)),
      previousContext_(xmlStructuredErrorContext),
      previousHandler_(xmlStructuredError),
      previousGenericContext_(xmlGenericErrorContext),
      previousGenericHandler_(xmlGenericError) {
  xmlSetStructuredErrorFunc(this, [](void* self, xmlErrorPtr error) {
    if (error != nullptr) CallFromParser([&] { static_cast<ScopedXmlErrorSink*>(self)->handler_(*error); });
  });
  xmlSetGenericErrorFunc(nullptr, &DropGenericNote);
}

ScopedXmlErrorSink::~ScopedXmlErrorSink() {
  xmlSetGenericErrorFunc(previousGenericContext_, previousGenericHandler_);
  xmlSetStructuredErrorFunc(previousContext_, previousHandler_);
}

// For a context whose SAX block was exchanged after construction, as xmlSchemaSAXPlug does: the
// constructor's serror is not in the new block, and its errors would miss the tag's handler.
void RouteParserErrors(XmlPushParser& parser) {
  xmlParserCtxtPtr ctxt = parser.Context();
  if (ctxt == nullptr || ctxt->sax == nullptr) return;
  ctxt->sax->initialized = XML_SAX2_MAGIC;
  ctxt->sax->serror = &RouteError;
}

// libxml2 ends its messages with a line break, which is cut off here; a missing message gives an
// empty text.
std::string ErrorText(const xmlError& error) {
  std::string text = error.message != nullptr ? error.message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace zorvan::bmecat
