#pragma once
// The text of one element during schema validation. libxml2's validator
// keeps the whole text of an element of simple content in memory before it
// checks it, so that one text of a GB would take a GB. The validating read
// counts the text since the last tag and stops reading once one passes
// kValidatedTextLimit: longer than any field of the catalog, such a text is
// invalid against every BMEcat schema anyway.
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

#include <libxml/parser.h>

namespace zorvan {

inline constexpr std::size_t kValidatedTextLimit = std::size_t{16} << 20;

class ValidatedTextBound {
 public:
  // Called once, with the element's name, when its text passes the limit.
  using Handler = std::function<void(std::string_view element)>;
  explicit ValidatedTextBound(Handler onExceeded) : onExceeded_(std::move(onExceeded)) {}

  // Puts the counting callbacks into `sax`, a handler whose element and text
  // events reach nobody else; the parser made with it must have this object
  // as its owner (XmlPushParser::OwnerOf).
  static void Install(xmlSAXHandler& sax);

 private:
  static void OnStart(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                      int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                      const xmlChar** attributes);
  static void OnEnd(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri);
  static void OnText(void* context, const xmlChar* text, int length);

  Handler onExceeded_;
  const xmlChar* element_ = nullptr;  // the parser's own copy of the last start tag's name
  std::size_t bytes_ = 0;             // of text since the last tag
  bool exceeded_ = false;
};

}  // namespace zorvan
