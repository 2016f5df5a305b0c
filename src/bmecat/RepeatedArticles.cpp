#include "bmecat/RepeatedArticles.h"

#include "base/UploadLog.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"

namespace zorvan::bmecat {
namespace {

constexpr int kArticleGivenAgain = 842;  // article, number of products

}  // namespace

void ReportRepeatedArticles(const RunValues& values, db::Connection* catalog, UploadLog& log) {
  if (catalog == nullptr || values.transactionKind != kNewCatalog || !values.catalogCreated) return;
  const auto [first, last] = values.unplacedProducts.InsertedRange();
  if (first <= 0) return;
  // The connection may know from the products the transaction made that no
  // part number is given twice: the common case, without the sort of every
  // product it made.
  static const db::LookupOf kRepeated(
      [](const db::SqlDialect&) {
        return std::string(
            "SELECT PARTNUMBER, COUNT(*) FROM PRODUCT WHERE PRODUCTID BETWEEN ? AND ? AND SUPPLIERCATALOGID = ? AND "
            "VERSION = ? GROUP BY BUSINESSPARTNERID, PARTNUMBER HAVING COUNT(*) > 1 ORDER BY PARTNUMBER");
      },
      db::Request::Asks::RepeatedPartNumbers, {"PRODUCT"});
  const std::string& sql = kRepeated.sql(catalog->Dialect());
  const db::ResultSet repeated =
      db::Select(catalog, kRepeated, sql,
                 {std::int64_t{first}, std::int64_t{last}, values.catalogCreated->id, values.catalogCreated->version});
  for (const auto& row : repeated.rows) {
    if (row.size() < 2) continue;
    log.WriteMessage(kWarning, kArticleGivenAgain, db::AsText(row[0]), static_cast<long>(db::AsInteger(row[1], 0)));
  }
}

}  // namespace zorvan::bmecat
