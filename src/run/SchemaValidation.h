#pragma once
// Checks a catalog document against the user's XML schema (XSD) with
// libxml2, streaming the document: every validation error becomes a log line
// with its line, column, libxml2's error code and text.
#include <memory>
#include <string>
#include <string_view>

#include <libxml/xmlschemas.h>

#include "base/UploadLog.h"
#include "bmecat/RunValues.h"

namespace zorvan {

// The target namespace the user's schema must have.
inline constexpr std::string_view kNewCatalogNamespace = "http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog";

// True when the schema could be loaded and the document was read to its end
// without a validation error; a document with validation errors is not valid,
// even when it was read to its end. With a log file every error is listed;
// without one the first error stops the validation. Sets
// values.validationErrorsReported at the first error; validationRunning is set
// while the document is read (and restored afterwards).
bool ValidateDocument(const std::string& documentPath, const std::string& schemaPath, UploadLog& log,
                      bmecat::RunValues& values);

struct SchemaFree {
  void operator()(xmlSchemaPtr schema) const { xmlSchemaFree(schema); }
};
struct ValidCtxtFree {
  void operator()(xmlSchemaValidCtxtPtr validator) const { xmlSchemaFreeValidCtxt(validator); }
};
using SchemaHandle = std::unique_ptr<xmlSchema, SchemaFree>;
using ValidatorHandle = std::unique_ptr<xmlSchemaValidCtxt, ValidCtxtFree>;

// Loads the user's schema; nullptr (with the reason logged) when it cannot be
// used: not readable, not a schema, or another target namespace.
SchemaHandle LoadSchema(const std::string& schemaPath, UploadLog& log);

// ValidateDocument with a schema loaded before (and named in the log then).
bool ValidateWithSchema(const std::string& documentPath, xmlSchema& schema, UploadLog& log,
                        bmecat::RunValues& values);

}  // namespace zorvan
