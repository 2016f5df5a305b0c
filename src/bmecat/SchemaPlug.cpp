#include "bmecat/SchemaPlug.h"

#include <string>


namespace zorvan::bmecat {

SchemaPlug::SchemaPlug(XmlPushParser& parser, xmlSchemaValidCtxtPtr validator, Report report)
    : parser_(parser), validator_(validator), report_(std::move(report)) {
  xmlParserCtxtPtr ctxt = parser.Context();
  if (ctxt == nullptr || validator == nullptr) return;
  xmlSchemaSetValidStructuredErrors(validator, &SchemaPlug::OnError, this);
  plug_ = xmlSchemaSAXPlug(validator, &ctxt->sax, &ctxt->userData);
  if (plug_ == nullptr) return;
  // The plug's handler carries no error callback of its own: the parser's
  // errors go on to the parser's handler.
  RouteParserErrors(parser);
  // The plug hands each event to the validator after the readers: a reader
  // that stops the document leaves the input, and the rest of it, to the
  // validator.
  parser.ReadOnForValidator();
}

SchemaPlug::~SchemaPlug() {
  if (plug_ != nullptr) xmlSchemaSAXUnplug(plug_);
  if (validator_ != nullptr) xmlSchemaSetValidStructuredErrors(validator_, nullptr, nullptr);
}

void SchemaPlug::OnError(void* self, xmlErrorPtr error) {
  if (error == nullptr) return;
  auto& plug = *static_cast<SchemaPlug*>(self);
  // The validator's errors come while the parser stands at the element.
  CallFromParser([&] {
    const std::string text = ErrorText(*error);
    plug.report_(RecordedXmlError{static_cast<int>(error->level), plug.parser_.Line(), plug.parser_.Column(),
                                  error->code, text});
  });
}

}  // namespace zorvan::bmecat
