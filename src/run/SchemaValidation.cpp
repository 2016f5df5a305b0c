#include "run/SchemaValidation.h"

#include <memory>
#include <string>

#include <libxml/xmlerror.h>
#include <libxml/schemasInternals.h>
#include <libxml/xmlschemas.h>

#include "bmecat/DocumentRoot.h"
#include "bmecat/XmlParser.h"
#include "run/ValidatedTextBound.h"
#include "run/ValidationText.h"

namespace zorvan {

namespace {

constexpr int kValidationErrorMessage = 133;  // line, column, code, text
constexpr int kFileNotOpenedMessage = 190;
constexpr int kFileNotReadMessage = 203;
constexpr int kWrongNamespaceMessage = 592;  // schema, its namespace, the 1.2 namespace
constexpr int kSchemaNotAddedMessage = 242;
constexpr int kEntityRefusedMessage = 243;
constexpr int kSchemaWarningMessage = 244;
constexpr int kValidatingUsingMessage = 192;
constexpr int kValidatorSetupMessage = 194;
constexpr int kValidationFailedMessage = 195;
constexpr int kValidatedMessage = 196;
constexpr int kErrorsReportedMessage = 231;
constexpr int kTooManyAttributesMessage = 660;  // line, limit
constexpr int kValidatedTextTooLongMessage = 664;  // element, line, limit in MiB

struct SchemaParserFree {
  void operator()(xmlSchemaParserCtxtPtr p) const { xmlSchemaFreeParserCtxt(p); }
};
struct PlugRemove {
  void operator()(xmlSchemaSAXPlugPtr p) const { xmlSchemaSAXUnplug(p); }
};

// Restores validationRunning as it was before the validation.
class ValidationRunningScope {
 public:
  explicit ValidationRunningScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  ~ValidationRunningScope() { flag_ = before_; }
  ValidationRunningScope(const ValidationRunningScope&) = delete;
  ValidationRunningScope& operator=(const ValidationRunningScope&) = delete;

 private:
  bool& flag_;
  bool before_;
};

// The schema parser's errors and warnings, logged with the file's name.
struct SchemaLoad {
  UploadLog& log;
  const std::string& schemaPath;
  int errors = 0;

  static void OnError(void* self, xmlErrorPtr error) {
    if (error == nullptr) return;
    static_cast<SchemaLoad*>(self)->Report(*error);
  }
  void Report(const xmlError& error) {
    if (error.level != XML_ERR_WARNING) ++errors;
    bmecat::CallFromParser([&] {
      const std::string text = bmecat::ErrorText(error);
      if (error.level == XML_ERR_WARNING) {
        log.WriteMessage(kWarning, kSchemaWarningMessage, schemaPath, text);
      } else {
        log.WriteMessage(kError, kSchemaNotAddedMessage, schemaPath, text);
      }
    });
  }
};

}  // namespace

SchemaHandle LoadSchema(const std::string& schemaPath, UploadLog& log) {
  std::unique_ptr<xmlSchemaParserCtxt, SchemaParserFree> parser(xmlSchemaNewParserCtxt(schemaPath.c_str()));
  if (!parser) {
    log.WriteMessage(kError, kSchemaNotAddedMessage, schemaPath, std::string("out of memory"));
    return nullptr;
  }
  SchemaLoad load{log, schemaPath};
  xmlSchemaSetParserStructuredErrors(parser.get(), &SchemaLoad::OnError, &load);
  // The schema file's own XML errors come without the schema parser's handler.
  bmecat::ScopedXmlErrorSink unattached([&load](const xmlError& error) { load.Report(error); });
  std::unique_ptr<xmlSchema, SchemaFree> schema(xmlSchemaParse(parser.get()));
  if (!schema) {
    if (load.errors == 0)
      log.WriteMessage(kError, kSchemaNotAddedMessage, schemaPath, std::string("the file is not a valid XML schema"));
    return nullptr;
  }
  const char* target = reinterpret_cast<const char*>(schema->targetNamespace);
  // A BMEcat 2005 schema (2005, 2005fd, 2005.1, 2005.2) validates the
  // documents of its version, which the loader reads as well.
  bool bmecat = false;
  const bool schema2005 = target != nullptr && bmecat::Is2005Version(bmecat::NamespaceVersion(target, bmecat)) && bmecat;
  if (target == nullptr || (kNewCatalogNamespace != target && !schema2005)) {
    log.WriteMessage(kError, kWrongNamespaceMessage, schemaPath, std::string(target != nullptr ? target : ""),
                     std::string(kNewCatalogNamespace));
    return nullptr;
  }
  return schema;
}

namespace {

// One validating read of the document.
class ValidatingRead {
 public:
  ValidatingRead(UploadLog& log, bmecat::RunValues& values, bmecat::XmlPushParser& parser)
      : log_(log), values_(values), parser_(parser) {}

  // Errors of the parser itself (well-formedness), with their own position.
  void OnParserError(const xmlError& error) { Report(error, error.line, error.int2); }

  // Errors of the validator: raised while the parser stands at the element.
  static void OnValidityError(void* self, xmlErrorPtr error) {
    if (error == nullptr) return;
    auto& read = *static_cast<ValidatingRead*>(self);
    read.Report(*error, read.parser_.Line(), read.parser_.Column());
  }

  int Errors() const { return errors_; }

 private:
  void Report(const xmlError& error, int line, int column) {
    const bool warning = error.level == XML_ERR_WARNING;
    bmecat::CallFromParser([&] {
      if (error.code == bmecat::kTooManyAttributes) {
        log_.WriteMessage(kError, kTooManyAttributesMessage, line, bmecat::kAttributesPerTagLimit);
        return;
      }
      log_.WriteMessage(warning ? kWarning : kError, kValidationErrorMessage, line, column, error.code,
                        ShortValidationText(bmecat::ErrorText(error), log_.Messages()));
    });
    if (warning) return;
    ++errors_;
    values_.validationErrorsReported = true;
    // Without a log file nobody would see the further errors: stop at the
    // first. No further block is read; stopping libxml2 inside the
    // validator's own callback would leave part of the validator's state
    // unfreed.
    if (!log_.IsOpen()) parser_.StopFeeding();
  }

  UploadLog& log_;
  bmecat::RunValues& values_;
  bmecat::XmlPushParser& parser_;
  int errors_ = 0;
};

}  // namespace

bool ValidateDocument(const std::string& documentPath, const std::string& schemaPath, UploadLog& log,
                      bmecat::RunValues& values) {
  log.WriteMessage(kProgress, kValidatingUsingMessage, schemaPath);
  bmecat::PrepareXmlParsing();
  SchemaHandle schema = LoadSchema(schemaPath, log);
  if (!schema) return false;
  return ValidateWithSchema(documentPath, *schema, log, values);
}

bool ValidateWithSchema(const std::string& documentPath, xmlSchema& schema, UploadLog& log,
                        bmecat::RunValues& values) {
  ValidationRunningScope running(values.validationRunning);
  bmecat::PrepareXmlParsing();
  ValidatorHandle validator(xmlSchemaNewValidCtxt(&schema));
  if (!validator) {
    log.WriteMessage(kError, kValidatorSetupMessage);
    return false;
  }

  // The document's own events go nowhere: only the validator looks at them,
  // and the bound on the text it collects counts them.
  xmlSAXHandler sax = bmecat::StreamingSaxHandler();
  bmecat::SilenceDocumentEvents(sax);
  ValidatedTextBound::Install(sax);
  bmecat::XmlPushParser* reading = nullptr;
  ValidatedTextBound textBound([&](std::string_view element) {
    log.WriteMessage(kError, kValidatedTextTooLongMessage, std::string(element), reading->Line(),
                     static_cast<long>(kValidatedTextLimit >> 20));
    values.validationErrorsReported = true;
    reading->StopFeeding();
  });
  bmecat::XmlPushParser parser(sax, &textBound, documentPath);
  if (!parser.Valid()) {
    log.WriteMessage(kError, kValidatorSetupMessage);
    return false;
  }
  reading = &parser;
  ValidatingRead read(log, values, parser);
  parser.OnError([&read](const xmlError& error) { read.OnParserError(error); });
  parser.OnRefusedEntity([&log](std::string_view url) {
    log.WriteMessage(kWarning, kEntityRefusedMessage, std::string(url));
  });
  xmlSchemaSetValidStructuredErrors(validator.get(), &ValidatingRead::OnValidityError, &read);

  xmlParserCtxtPtr ctxt = parser.Context();
  std::unique_ptr<xmlSchemaSAXPlugStruct, PlugRemove> plug(
      xmlSchemaSAXPlug(validator.get(), &ctxt->sax, &ctxt->userData));
  if (!plug) {
    log.WriteMessage(kError, kValidatorSetupMessage);
    return false;
  }
  bmecat::RouteParserErrors(parser);
  bmecat::ScopedXmlErrorSink unattached([&read](const xmlError& error) { read.OnParserError(error); });

  const bmecat::FeedResult fed = bmecat::FeedFile(documentPath, parser, {});
  if (fed.outcome == bmecat::FeedOutcome::OpenFailed) {
    log.WriteMessage(kError, kFileNotOpenedMessage, documentPath, fed.systemError);
    return false;
  }
  if (fed.outcome == bmecat::FeedOutcome::ReadFailed) {
    log.WriteMessage(kError, kFileNotReadMessage, documentPath, fed.systemError);
    return false;
  }
  if (parser.Failed()) {
    log.WriteMessage(kError, kValidationFailedMessage);
    return false;
  }
  // Read to its end, but with validation errors: the document is not valid,
  // and the validation fails, so that an invalid catalog is never loaded.
  if (read.Errors() > 0) {
    log.WriteMessage(kWarning, kErrorsReportedMessage);
    return false;
  }
  log.WriteMessage(kProgress, kValidatedMessage);
  return true;
}

}  // namespace zorvan
