/*
 * Builds the catalog listing by reading the CATALOG rows and then querying, for each one, its
 * language and its four counts. Every follow-up query is bound to the same CATALOGID. Product and
 * price counts share one product subquery, so they agree on which products belong to a catalog.
 */
#include "server/CatalogSummary.h"

namespace zorvan::server {
namespace {

// Takes the first column of the first row; a result with no row or no column counts as 0.
std::int64_t Count(db::Connection& connection, const std::string& sql, const db::Params& params) {
  const auto rows = connection.Query(sql, params, 1);
  if (rows.empty() || rows.rows.front().empty()) return 0;
  return db::AsInteger(rows.rows.front().front());
}

// The products of a catalog: its supplier's rows with its catalog id and version.
constexpr const char* kCatalogProducts =
    "SELECT PRODUCT.PRODUCTID FROM PRODUCT, CATALOG, CATALOGNODEBYBP"
    " WHERE CATALOG.CATALOGID = ? AND PRODUCT.SUPPLIERCATALOGID = CATALOG.SUPPLIERCATALOGID"
    " AND PRODUCT.VERSION = CATALOG.VERSION AND CATALOGNODEBYBP.CATALOGID = CATALOG.CATALOGID"
    " AND CATALOGNODEBYBP.NODEID IS NULL AND PRODUCT.BUSINESSPARTNERID = CATALOGNODEBYBP.BUSINESSPARTNERID";

}  // namespace

std::vector<CatalogCounts> ListCatalogs(db::Connection& catalog) {
  std::vector<CatalogCounts> catalogs;
  const auto rows = catalog.Query(
      "SELECT CATALOGID, SUPPLIERCATALOGID, VERSION, CATALOGNAME FROM CATALOG ORDER BY CATALOGID");
  for (const auto& row : rows.rows) {
    CatalogCounts counts;
    counts.id = db::AsInteger(row.at(0));
    counts.supplierCatalogId = db::AsText(row.at(1));
    counts.version = db::AsText(row.at(2));
    counts.name = db::AsText(row.at(3));
    const db::Params id{counts.id};
    // Only the first row is used, so a catalog with several languages shows its lowest LANGUAGEID.
    const auto language = catalog.Query(
        "SELECT LANGUAGEID FROM CATALOGBYLANGUAGE WHERE CATALOGID = ? ORDER BY LANGUAGEID", id, 1);
    if (!language.empty()) counts.language = db::AsText(language.rows.front().front());
    counts.nodes = Count(catalog, "SELECT COUNT(*) FROM CATALOGNODE WHERE CATALOGID = ?", id);
    // The subquery holds the only placeholder, so `id` fits here and in the price count. Some
    // databases insist on an alias such as P for a derived table.
    counts.products = Count(catalog, std::string("SELECT COUNT(*) FROM (") + kCatalogProducts + ") P", id);
    counts.prices = Count(catalog,
                          std::string("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRODUCTID IN (") +
                              kCatalogProducts + ")",
                          id);
    // IN tests membership, so a category used by two nodes has its placements counted once.
    counts.placements = Count(catalog,
                              "SELECT COUNT(*) FROM PRODUCTSBYCATEGORY WHERE CATEGORYID IN"
                              " (SELECT CATEGORYID FROM CATALOGNODE WHERE CATALOGID = ?)",
                              id);
    catalogs.push_back(std::move(counts));
  }
  return catalogs;
}

}  // namespace zorvan::server
