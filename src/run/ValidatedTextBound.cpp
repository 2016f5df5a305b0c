/*
 * Counts the bytes of text libxml2 reports between two tags and calls the handler once when they
 * pass the limit. Install points the SAX events at static callbacks, which find their object
 * through the parser context. A start or end tag sets the count back to zero; text, CDATA and
 * whitespace add to it.
 */
#include "run/ValidatedTextBound.h"

#include "bmecat/XmlParser.h"

namespace zorvan {

namespace {

ValidatedTextBound* BoundOf(void* context) {
  return static_cast<ValidatedTextBound*>(bmecat::XmlPushParser::OwnerOf(context));
}

}  // namespace

void ValidatedTextBound::Install(xmlSAXHandler& sax) {
  sax.startElementNs = &OnStart;
  sax.endElementNs = &OnEnd;
  sax.characters = &OnText;
  sax.cdataBlock = &OnText;
  sax.ignorableWhitespace = &OnText;
}

void ValidatedTextBound::OnStart(void* context, const xmlChar* localName, const xmlChar* /*prefix*/,
                                 const xmlChar* /*uri*/, int /*namespaceCount*/, const xmlChar** /*namespaces*/,
                                 int /*attributeCount*/, int /*defaultedCount*/, const xmlChar** /*attributes*/) {
  if (ValidatedTextBound* bound = BoundOf(context)) {
    bound->element_ = localName;
    bound->bytes_ = 0;
  }
}

void ValidatedTextBound::OnEnd(void* context, const xmlChar* /*localName*/, const xmlChar* /*prefix*/,
                               const xmlChar* /*uri*/) {
  if (ValidatedTextBound* bound = BoundOf(context)) bound->bytes_ = 0;
}

void ValidatedTextBound::OnText(void* context, const xmlChar* /*text*/, int length) {
  ValidatedTextBound* bound = BoundOf(context);
  if (bound == nullptr || bound->exceeded_ || length <= 0) return;
  bound->bytes_ += static_cast<std::size_t>(length);
  // Exactly 16777216 bytes still pass; one more goes on to the handler. exceeded_ is set before
  // that call, so text arriving later cannot report twice.
  if (bound->bytes_ <= kValidatedTextLimit) return;
  bound->exceeded_ = true;
  const char* name = bound->element_ != nullptr ? reinterpret_cast<const char*>(bound->element_) : "";
  bmecat::CallFromParser([&] { bound->onExceeded_(name); });
}

}  // namespace zorvan
