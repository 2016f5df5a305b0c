#pragma once
// The SAX2 content handler of the upload: libxml2's element and text
// callbacks, forwarded to the document's reader (the dispatcher, or the
// read-ahead's recorder). The pieces of text libxml2 delivers between two
// tags are joined and handed over as one text. A failure raised on the way
// (by a section reader or a writer) is kept, the parser is stopped, and the
// failure is raised again once the parse call has returned.
#include <exception>
#include <string>

#include <libxml/parser.h>

#include "bmecat/DocumentEvents.h"
#include "bmecat/DocumentOutline.h"
#include "bmecat/Reading2005.h"
#include "bmecat/References2005.h"

namespace zorvan::bmecat {

class XmlPushParser;

class CBMECatContentHandler {
 public:
  explicit CBMECatContentHandler(DocumentEvents& events)
      : events_(events), references2005_(events), reading2005_(references2005_) {}

  // Sets the element, text and CDATA callbacks of `sax`; the callbacks expect
  // this object as the owner of the XmlPushParser.
  static void InstallCallbacks(xmlSAXHandler& sax);

  // The parser to stop when a callback fails.
  void Attach(XmlPushParser& parser) { parser_ = &parser; }

  // Whether a callback stopped the document (a failure result or a raised failure).
  bool StoppedDocument() const { return stopped_; }
  // Raises the kept failure, if there is one.
  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static void OnStartElement(void* parserContext, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount,
                             int defaultedCount, const xmlChar** attributes);
  static void OnEndElement(void* parserContext, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri);
  static void OnCharacters(void* parserContext, const xmlChar* text, int length);

  template <typename Call>
  void Forward(Call&& call);
  std::string AttributeValue(const xmlChar* begin, const xmlChar* end) const;
  // Hands the text gathered since the last tag to the reader.
  void FlushText();

  // A text longer than this is handed over in pieces of this size, so that
  // memory stays bounded whatever the document holds.
  static constexpr std::size_t kMaxPendingText = 4 * 1024 * 1024;

  DocumentEvents& events_;
  // A BMEcat 2005 document reaches events_ through the translation into the
  // 1.2 names and then the resolution of its references; reader_ is the one
  // the events go to.
  References2005 references2005_;
  Reading2005 reading2005_;
  DocumentEvents* reader_ = &events_;
  XmlPushParser* parser_ = nullptr;
  std::exception_ptr failure_;
  bool stopped_ = false;
  std::string pendingText_;
  bool textSeen_ = false;
  // The attributes of the start tag being handed over; one list serves every
  // start tag, so that its storage is not allocated per tag.
  Attributes attributes_;
  // The root and the place of the HEADER, checked at the start tags it looks at.
  DocumentOutline outline_;
};

}  // namespace zorvan::bmecat
