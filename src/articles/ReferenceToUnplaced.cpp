/*
 * Looks for a reference's target in PRODUCT by part number, supplier and version, and logs a
 * warning when an enabled row exists. Placement is not tested here: the caller must already have
 * failed to find a placed product, or the warning would be wrong.
 */
#include "articles/ReferenceToUnplaced.h"

#include <string>

#include "articles/ArticleReference.h"
#include "base/UploadLog.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"

namespace zorvan::articles {
namespace {

constexpr int kReferenceToProductInNoGroup = 442;

}  // namespace

bool ReportReferenceToProductInNoGroup(const ReferenceScope& scope, const ArticleReference& reference,
                                       const std::string& referringPartNumber, db::Connection* connection) {
  if (scope.log == nullptr || connection == nullptr) return false;
  // An empty catalog id counts as the current catalog; a reference that names another one ends
  // here, before any query.
  if (!reference.catalogId().empty() && reference.catalogId() != scope.catalogName) return false;
  const db::SqlDialect& dialect = connection->Dialect();
  try {
    static const db::LookupOf kProduct({"PRODUCT"});
    const std::int32_t target = db::LookupNumber(
        kProduct,
        "SELECT " + dialect.FirstRowPrefix() +
            "PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ? AND BUSINESSPARTNERID=? AND VERSION = ? AND DISABLED = 0 " +
            dialect.FirstRowSuffix(),
        connection, {reference.artIdTo(), std::int64_t{scope.businessPartnerId}, scope.catalogVersion});
    // -1 means no enabled row has that number, so nothing is logged.
    if (target == -1) return false;
    scope.log->WriteMessage(kWarning, kReferenceToProductInNoGroup, referringPartNumber, reference.artIdTo());
    return true;
  } catch (const db::DbError&) {
    return false;  // the reference stays as unresolved as it was
  }
}

}  // namespace zorvan::articles
