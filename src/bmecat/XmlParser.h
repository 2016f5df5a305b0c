#pragma once
// The libxml2 pieces shared by the document reading and the schema
// validation: the safe parser options, the entity loader that refuses every
// external entity of a document, a push parser handle and the block reader.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "bmecat/AttributeCountGuard.h"

namespace zorvan::bmecat {

// No external DTD, no entity substitution, no network; entity expansion stays
// within libxml2's default limits (no XML_PARSE_HUGE).
int DocumentParseOptions();

// Makes sure libxml2 is initialised and that external entities are loaded
// only for schema files: every context created by XmlPushParser refuses them,
// and nothing at all is fetched from a network. Safe to call more than once.
void PrepareXmlParsing();

// libxml2's SAX2 handler (which keeps the internal subset's entity
// declarations) without the callbacks that hang comments, processing
// instructions and entity references on a document node: no document is
// built, so memory does not grow with the document.
xmlSAXHandler StreamingSaxHandler();
// Takes every element and text callback off `sax`: the document's own events
// reach nobody (only a layer put in front of them, such as a validator).
void SilenceDocumentEvents(xmlSAXHandler& sax);

// The most text a document's entity references may deliver in all. libxml2
// 2.9 bounds nested expansion, but not an entity of some kB referenced many
// thousand times, which would make one element's text grow by gigabytes; a
// document that passes this is refused with an error of the code below
// (beyond libxml2's own numbers) where the reference stands.
inline constexpr std::uint64_t kEntityBytesLimit = std::uint64_t{16} << 20;
inline constexpr int kEntityBytesExceeded = 100001;
// The error code of a document refused for a start tag with more attributes
// than kAttributesPerTagLimit (see AttributeCountGuard).
inline constexpr int kTooManyAttributes = 100002;

// Called when a document asks for an external entity that is refused.
using RefusedEntityHandler = std::function<void(std::string_view url)>;
// Called with every error and warning libxml2 raises while reading a document.
using XmlErrorHandler = std::function<void(const xmlError& error)>;

// One push parser over a document, freed with everything it made.
class XmlPushParser {
 public:
  // `sax` is copied (its structured error callback is replaced by the one
  // that calls OnError's handler). Its callbacks get the parser context as
  // their first argument, as libxml2's own SAX2 callbacks need; OwnerOf finds
  // `owner` from it. `fileName` names the document in libxml2's messages.
  XmlPushParser(const xmlSAXHandler& sax, void* owner, const std::string& fileName);

  // The owner given to the parser whose callback got `callbackContext`.
  // Asked at every callback: defined below, so that it costs no call.
  static void* OwnerOf(void* callbackContext);
  ~XmlPushParser();
  XmlPushParser(const XmlPushParser&) = delete;
  XmlPushParser& operator=(const XmlPushParser&) = delete;

  bool Valid() const { return ctxt_ != nullptr; }
  xmlParserCtxtPtr Context() const { return ctxt_; }

  // Feeds one block; `last` ends the document. A start tag with more than
  // kAttributesPerTagLimit attributes stops the document there with an error
  // of code kTooManyAttributes, before the parser has spent time on them.
  void Feed(const char* data, std::size_t size, bool last);
  // Stops the parser: no further callbacks, and the document counts as
  // unread.
  void Stop();
  // The readers have stopped the document: the parser stops, unless it reads
  // on for a validator (see ReadOnForValidator).
  void StopForReaders() {
    if (!readOnForValidator_) Stop();
  }
  // Feeds no further block; the block being parsed is parsed to its end.
  void StopFeeding() { stopped_ = true; }
  // With a schema validator put in front of the callbacks: the readers'
  // stop leaves the parse going, so that the validator sees the whole
  // document (the readers ignore the rest themselves), and Stop() ends only
  // the feeding, since libxml2's stop inside a callback would free the input
  // that the validator is handed next.
  void ReadOnForValidator() { readOnForValidator_ = true; }
  bool Stopped() const { return stopped_; }
  // Whether the parser has met a fatal error (or was stopped).
  bool Failed() const;
  // The position the parser has reached.
  int Line() const;
  int Column() const;

  // Every block fed from now on is handed to `copy` first, as it is given
  // (for a second parse of the same document elsewhere).
  using InputCopy = std::function<void(const char* data, std::size_t size, bool last)>;
  void CopyInputTo(InputCopy copy) { copyInput_ = std::move(copy); }

  void OnRefusedEntity(RefusedEntityHandler handler) { tag_.onRefused = std::move(handler); }
  void OnError(XmlErrorHandler handler) { tag_.onError = std::move(handler); }

  // What sits in the context's _private slot (libxml2 hands it on to the
  // contexts of entities): recognised by the entity loader and the error
  // callback, whatever the callbacks' user data is.
  struct DocumentTag {
    const void* marker;
    void* owner;
    RefusedEntityHandler onRefused;
    XmlErrorHandler onError;
    // The external entities already reported as not loaded (once each).
    std::set<std::string> refusedReported;
    // The document's own context, and the bytes its internal entities have
    // delivered so far (each reference counts the entity's whole text; see
    // kEntityBytesLimit).
    xmlParserCtxtPtr context = nullptr;
    std::uint64_t entityBytes = 0;
    bool entityLimitReached = false;
  };
  // The address in DocumentTag::marker that marks a context as one of a document.
  static constexpr char kDocumentMarker = 'D';

 private:
  // Whether the attribute count can be taken on the bytes: only for an
  // encoding in which every ASCII character is its own byte (UTF-8, the
  // ISO 8859 family, ...), not for UTF-16 or UCS-4.
  void DecideGuarding(const char* data, std::size_t size);
  // Raises the kTooManyAttributes error where the parser stands and stops it.
  void RefuseManyAttributes();

  xmlParserCtxtPtr ctxt_ = nullptr;
  DocumentTag tag_;
  bool stopped_ = false;
  bool readOnForValidator_ = false;
  InputCopy copyInput_;
  enum class Guarding { Undecided, On, Off };
  Guarding guarding_ = Guarding::Undecided;
  AttributeCountGuard attributeGuard_;
};

inline void* XmlPushParser::OwnerOf(void* callbackContext) {
  const auto* ctxt = static_cast<const xmlParserCtxt*>(callbackContext);
  if (ctxt == nullptr || ctxt->_private == nullptr) return nullptr;
  const auto* tag = static_cast<const DocumentTag*>(ctxt->_private);
  return tag->marker == &kDocumentMarker ? tag->owner : nullptr;
}

// While it lives, libxml2's messages that belong to no parser context (I/O
// warnings, the parsing of schema files) go to `handler` instead of standard
// error, and its unstructured notes (such as "Unimplemented block") are
// dropped; the handlers in place before are restored at the end.
class ScopedXmlErrorSink {
 public:
  explicit ScopedXmlErrorSink(XmlErrorHandler handler);
  ~ScopedXmlErrorSink();
  ScopedXmlErrorSink(const ScopedXmlErrorSink&) = delete;
  ScopedXmlErrorSink& operator=(const ScopedXmlErrorSink&) = delete;

 private:
  XmlErrorHandler handler_;
  void* previousContext_;
  xmlStructuredErrorFunc previousHandler_;
  void* previousGenericContext_;
  xmlGenericErrorFunc previousGenericHandler_;
};

// Makes the structured error callback of the parser's current SAX handler
// the one that calls OnError's handler (after another layer, such as the
// schema validator, has put its own handler in front).
void RouteParserErrors(XmlPushParser& parser);

// How reading a file into a parser ended.
enum class FeedOutcome { Completed, OpenFailed, ReadFailed, Stopped };

struct FeedResult {
  FeedOutcome outcome = FeedOutcome::Completed;
  std::string systemError;  // the operating system's text for Open/ReadFailed
};

// Reads the file in blocks of 256 KiB into the parser, until its end or until
// the parser fails or is stopped. `onBytes` (may be empty) is called at most
// once per MiB read and once at the end.
FeedResult FeedFile(const std::string& path, XmlPushParser& parser,
                    const std::function<void(std::uint64_t, std::uint64_t)>& onBytes);

// The same for a document in memory: blocks of 256 KiB until its end or until
// the parser fails or is stopped; `onBytes` (may be empty) after each block.
FeedResult FeedMemory(std::string_view bytes, XmlPushParser& parser,
                      const std::function<void(std::uint64_t, std::uint64_t)>& onBytes = {});

// Runs a report from inside a libxml2 callback: nothing it raises may pass
// through libxml2's C frames, so a failure of the report itself is dropped.
template <typename Call>
void CallFromParser(Call&& call) noexcept {
  try {
    call();
  } catch (...) {
  }
}

// libxml2's message without its trailing newline.
std::string ErrorText(const xmlError& error);

}  // namespace zorvan::bmecat
