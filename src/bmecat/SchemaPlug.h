#pragma once
// A schema validator put into the SAX stream of a document's parse (libxml2's
// SAX plug): the validator sees the events the readers see, in the same pass,
// and each of its errors and warnings is handed on with the position the
// parser stands at.
#include <functional>
#include <string_view>

#include <libxml/xmlschemas.h>

#include "bmecat/EventChunk.h"
#include "bmecat/XmlParser.h"

namespace zorvan::bmecat {

// What the load's parse tells the validation that runs in it, each on the
// loading thread and in document order; every callback may be empty.
struct StreamValidation {
  // The validator of the user's schema; it must outlive the parse.
  xmlSchemaValidCtxtPtr validator = nullptr;
  // The schema it was made from (for the enumeration hint; may be null).
  xmlSchemaPtr schema = nullptr;
  // Each validity error or warning; false stops the document.
  std::function<bool(const RecordedXmlError&)> onValidity;
  // The parser's own errors and warnings and the refused external entities,
  // which the validation reports as well.
  std::function<void(const RecordedXmlError&)> onXmlError;
  std::function<void(std::string_view url)> onRefusedEntity;
  // Set by the parse: the parser read the document to its end and every
  // report of the validator was handed on (nothing stopped the document).
  bool seenWhole = false;
};

// Plugged for its life; to be made after the parser and ended before it.
class SchemaPlug {
 public:
  using Report = std::function<void(const RecordedXmlError&)>;
  // `report` is called on the parsing thread, inside libxml2's callback.
  SchemaPlug(XmlPushParser& parser, xmlSchemaValidCtxtPtr validator, Report report);
  ~SchemaPlug();
  SchemaPlug(const SchemaPlug&) = delete;
  SchemaPlug& operator=(const SchemaPlug&) = delete;

  bool Plugged() const { return plug_ != nullptr; }

 private:
  static void OnError(void* self, xmlErrorPtr error);

  XmlPushParser& parser_;
  xmlSchemaValidCtxtPtr validator_;
  Report report_;
  xmlSchemaSAXPlugPtr plug_ = nullptr;
};

}  // namespace zorvan::bmecat
