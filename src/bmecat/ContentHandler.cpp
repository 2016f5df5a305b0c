#include "bmecat/ContentHandler.h"

#include <string>
#include <string_view>
#include <utility>

#include <libxml/parserInternals.h>

#include "bmecat/XmlParser.h"

namespace zorvan::bmecat {

namespace {

std::string_view View(const xmlChar* text) {
  return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::string_view View(const xmlChar* begin, const xmlChar* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

}  // namespace

void CBMECatContentHandler::InstallCallbacks(xmlSAXHandler& sax) {
  sax.startElementNs = &OnStartElement;
  sax.endElementNs = &OnEndElement;
  sax.characters = &OnCharacters;
  // CDATA sections and whitespace are text like any other.
  sax.cdataBlock = &OnCharacters;
  sax.ignorableWhitespace = &OnCharacters;
}

std::string CBMECatContentHandler::AttributeValue(const xmlChar* begin, const xmlChar* end) const {
  const std::string_view raw = View(begin, end);
  // Without entity substitution libxml2 leaves references (even "&#38;" for
  // "&amp;") in the raw value; they are decoded here as SAX2 itself does.
  if (raw.find('&') == std::string_view::npos || parser_ == nullptr || !parser_->Valid()) return std::string(raw);
  xmlChar* decoded = xmlStringLenDecodeEntities(parser_->Context(), begin, static_cast<int>(end - begin),
                                                XML_SUBSTITUTE_REF, 0, 0, 0);
  if (decoded == nullptr) return std::string(raw);
  std::string value(View(decoded));
  xmlFree(decoded);
  return value;
}

template <typename Call>
void CBMECatContentHandler::Forward(Call&& call) {
  if (stopped_) return;
  if (Failed(CallReader(std::forward<Call>(call), failure_))) {
    stopped_ = true;
    if (parser_ != nullptr) parser_->StopForReaders();
  }
}

void CBMECatContentHandler::FlushText() {
  if (!textSeen_) return;
  textSeen_ = false;
  // The text is handed over in place and emptied afterwards, so that its
  // buffer serves every later text instead of being allocated per text.
  Forward([&] { return reader_->Characters(pendingText_); });
  pendingText_.clear();
  if (pendingText_.capacity() > kMaxPendingText) pendingText_.shrink_to_fit();
}

void CBMECatContentHandler::OnStartElement(void* parserContext, const xmlChar* localName, const xmlChar* /*prefix*/,
                                           const xmlChar* uri, int /*namespaceCount*/,
                                           const xmlChar** /*namespaces*/, int attributeCount,
                                           int /*defaultedCount*/, const xmlChar** attributes) {
  auto* found = static_cast<CBMECatContentHandler*>(XmlPushParser::OwnerOf(parserContext));
  if (found == nullptr) return;
  auto& handler = *found;
  handler.FlushText();
  const int line = handler.parser_ != nullptr ? handler.parser_->Line() : 0;
  if (handler.parser_ != nullptr) handler.events_.ElementLine(line);
  handler.Forward([&] {
    Attributes& list = handler.attributes_;
    list.Clear();
    // Five pointers per attribute: local name, prefix, URI, value start, value end.
    for (int i = 0; i < attributeCount; ++i) {
      const xmlChar** attribute = attributes + 5 * i;
      std::string name(View(attribute[0]));
      if (attribute[1] != nullptr) name = std::string(View(attribute[1])) + ":" + name;
      list.Add(std::move(name), handler.AttributeValue(attribute[3], attribute[4]));
    }
    const std::string_view name = View(localName);
    // Most start tags are none the outline looks at: they pass straight on.
    if (handler.outline_.LooksAt(name)) {
      DocumentFault fault;
      if (handler.outline_.Refuses(name, View(uri), list, line, fault)) {
        const Result refused = handler.events_.Refuse(fault);
        if (Failed(refused)) return refused;
      }
      // The root decides once whether the names are to be translated.
      if (handler.reader_ == &handler.events_ && handler.outline_.Reads2005()) handler.reader_ = &handler.reading2005_;
    }
    return handler.reader_->StartElement(name, list);
  });
}

void CBMECatContentHandler::OnEndElement(void* parserContext, const xmlChar* localName, const xmlChar* /*prefix*/,
                                         const xmlChar* /*uri*/) {
  auto* found = static_cast<CBMECatContentHandler*>(XmlPushParser::OwnerOf(parserContext));
  if (found == nullptr) return;
  auto& handler = *found;
  handler.FlushText();
  handler.Forward([&] { return handler.reader_->EndElement(View(localName)); });
}

void CBMECatContentHandler::OnCharacters(void* parserContext, const xmlChar* text, int length) {
  auto* found = static_cast<CBMECatContentHandler*>(XmlPushParser::OwnerOf(parserContext));
  if (found == nullptr) return;
  auto& handler = *found;
  // libxml2 hands one text over in pieces (at entity references, CDATA
  // sections, every few hundred characters and at block borders); the pieces
  // are joined, so that the text is trimmed as a whole and no inner space is
  // lost between two pieces.
  handler.Forward([&] {
    handler.pendingText_.append(reinterpret_cast<const char*>(text),
                                static_cast<std::size_t>(length < 0 ? 0 : length));
    handler.textSeen_ = true;
    return S_OK;
  });
  if (handler.pendingText_.size() >= kMaxPendingText) handler.FlushText();
}

}  // namespace zorvan::bmecat
