/*
 * Compares the name a document gives its catalog with the CATALOGNAME stored under the catalog's
 * id, and logs a warning when the two differ; the database is only read.
 */
#include "header/StoredCatalogName.h"

#include "base/UploadLog.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"

namespace zorvan::header {
namespace {

constexpr int kCatalogNameNotLoaded = 841;  // catalog id, version, stored name, document's name

}  // namespace

void ReportCatalogNameNotLoaded(db::Connection* catalog, std::int32_t catalogDbId, const std::string& supplierCatalogId,
                                const std::string& catalogVersion, const std::string& documentName, UploadLog& log) {
  // A document without a name has nothing to compare, so it returns before the query runs.
  if (documentName.empty()) return;
  // Static: built on the first call and reused by later ones.
  static const db::LookupOf kName({"CATALOG"}, {"CATALOGID"}, {"CATALOGNAME"});
  const std::string stored =
      db::LookupText(kName, "SELECT CATALOGNAME FROM CATALOG WHERE CATALOGID=?", catalog, {std::int64_t{catalogDbId}});
  if (stored == documentName) return;
  log.WriteMessage(kWarning, kCatalogNameNotLoaded, supplierCatalogId, catalogVersion, stored, documentName);
}

}  // namespace zorvan::header
