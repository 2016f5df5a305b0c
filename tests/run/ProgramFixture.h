#pragma once
// Helpers of the tests that run the real zorvan binary.
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace zorvan::runtest {

inline std::string SampleCatalog() { return std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml"; }
inline std::string OfficialSchema() {
  return std::string(ZORVAN_CORPUS_DIR) + "/Naugrimm__bmecat/xsd_1.2_all_in_one/bmecat_new_catalog_1_2.xsd";
}

// A new-catalog document that breaks the schema: the CATALOG lacks its
// CATALOG_ID and CATALOG_VERSION.
inline const char* kSchemaInvalidDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\">\n"
    "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE></CATALOG>\n"
    "<SUPPLIER><SUPPLIER_NAME>S</SUPPLIER_NAME></SUPPLIER></HEADER>\n"
    "<T_NEW_CATALOG/></BMECAT>\n";

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The log's records that end with `text` (the record's text is the last part
// of the line).
inline std::size_t RecordsEndingWith(const std::string& log, const std::string& text) {
  return Count(log, text + "\r\n");
}

}  // namespace zorvan::runtest
