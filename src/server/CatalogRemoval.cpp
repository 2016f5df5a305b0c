#include "server/CatalogRemoval.h"

#include <set>
#include <vector>

#include "server/RecordChecker.h"
#include "db/DbError.h"
#include "db/SqlDialect.h"

namespace zorvan::server {
namespace {

// The catalog's own products: its supplier's rows with its catalog id and
// version (placed or not), as the catalog listing counts them.
constexpr const char* kOwnProducts =
    "SELECT PRODUCT.PRODUCTID FROM PRODUCT, CATALOG, CATALOGNODEBYBP"
    " WHERE CATALOG.CATALOGID = ? AND PRODUCT.SUPPLIERCATALOGID = CATALOG.SUPPLIERCATALOGID"
    " AND PRODUCT.VERSION = CATALOG.VERSION AND CATALOGNODEBYBP.CATALOGID = CATALOG.CATALOGID"
    " AND CATALOGNODEBYBP.NODEID IS NULL AND PRODUCT.BUSINESSPARTNERID = CATALOGNODEBYBP.BUSINESSPARTNERID";

std::vector<std::int64_t> Ids(db::Connection& catalog, const char* sql, const db::Params& params) {
  std::vector<std::int64_t> ids;
  for (const auto& row : catalog.Query(sql, params).rows)
    if (!row.empty() && !db::IsNull(row.front())) ids.push_back(db::AsInteger(row.front()));
  return ids;
}

// Runs `work` in a transaction of its own: committed when it returns, rolled
// back when it raises.
template <typename Work>
auto InTransaction(db::Connection& catalog, Work work) {
  const db::SqlDialect& dialect = catalog.Dialect();
  catalog.Execute(dialect.BeginTransaction());
  try {
    auto result = work();
    catalog.Execute(dialect.CommitTransaction());
    return result;
  } catch (...) {
    try {
      catalog.Execute(dialect.RollbackTransaction());
    } catch (const db::DbError&) {
      // The first failure is the one to report.
    }
    throw;
  }
}

CatalogRemoval Remove(db::Connection& catalog, std::int64_t catalogId) {
  CatalogRemoval removed;
  const db::Params id{catalogId};
  const std::vector<std::int64_t> categories =
      Ids(catalog, "SELECT DISTINCT CATEGORYID FROM CATALOGNODE WHERE CATALOGID = ? AND CATEGORYID IS NOT NULL", id);
  const std::set<std::int64_t> ownCategories(categories.begin(), categories.end());

  // The products to take back: the catalog's own and those placed in it,
  // except a product that another catalog places too (it only loses this
  // catalog's placements).
  std::set<std::int64_t> products;
  for (std::int64_t product : Ids(catalog, kOwnProducts, id)) products.insert(product);
  for (std::int64_t category : categories)
    for (std::int64_t product :
         Ids(catalog, "SELECT PRODUCTID FROM PRODUCTSBYCATEGORY WHERE CATEGORYID = ?", {category}))
      products.insert(product);
  for (auto it = products.begin(); it != products.end();) {
    bool elsewhere = false;
    for (std::int64_t category :
         Ids(catalog, "SELECT CATEGORYID FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = ? AND CATEGORYID IS NOT NULL",
             {*it}))
      elsewhere = elsewhere || ownCategories.count(category) == 0;
    it = elsewhere ? products.erase(it) : std::next(it);
  }

  for (std::int64_t category : categories)
    removed.placements += catalog.Execute("DELETE FROM PRODUCTSBYCATEGORY WHERE CATEGORYID = ?", {category});
  // The products' own references go first, so that one product of the
  // catalog naming another does not hold it.
  for (std::int64_t product : products)
    removed.references += catalog.Execute("DELETE FROM ALTERNATIVEPRODUCTS WHERE ORIGINALPRODUCT = ?", {product});
  for (std::int64_t product : products) {
    bool mayDelete = false;
    if (Failed(CanDeleteRecord(catalog, "PRODUCT", {"PRODUCTID"}, {db::Value{product}}, mayDelete)))
      throw db::DbError(E_FAIL, "", "the record checker could not answer for PRODUCTID " + std::to_string(product),
                        "CanDeleteRecord(Lumera, PRODUCT, PRODUCTID)");
    if (!mayDelete) {
      catalog.Execute("UPDATE PRODUCT SET DISABLED = 1 WHERE PRODUCTID = ?", {product});
      ++removed.productsDisabled;
      continue;
    }
    removed.prices += catalog.Execute("DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = ?", {product});
    removed.featureValues += catalog.Execute("DELETE FROM PRODUCTPROPVALUE WHERE PRODUCTID = ?", {product});
    removed.placements += catalog.Execute("DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = ?", {product});
    removed.productsDeleted += catalog.Execute("DELETE FROM PRODUCT WHERE PRODUCTID = ?", {product});
  }

  catalog.Execute("DELETE FROM CATALOGNODEBYBP WHERE CATALOGID = ?", id);
  // Children before parents: a node's parent is a node of the same catalog.
  catalog.Execute("UPDATE CATALOGNODE SET PARENTNODEID = NULL WHERE CATALOGID = ?", id);
  removed.nodes = catalog.Execute("DELETE FROM CATALOGNODE WHERE CATALOGID = ?", id);
  for (std::int64_t category : categories)
    removed.categories += catalog.Execute(
        "DELETE FROM PRODUCTCATEGORY WHERE CATEGORYID = ? AND NOT EXISTS"
        " (SELECT 1 FROM CATALOGNODE WHERE CATALOGNODE.CATEGORYID = ?)"
        " AND NOT EXISTS (SELECT 1 FROM PRODUCTSBYCATEGORY WHERE PRODUCTSBYCATEGORY.CATEGORYID = ?)",
        {category, category, category});
  catalog.Execute("DELETE FROM CATALOGBYLANGUAGE WHERE CATALOGID = ?", id);
  catalog.Execute("DELETE FROM CATALOG WHERE CATALOGID = ?", id);
  return removed;
}

}  // namespace

std::optional<CatalogRemoval> RemoveCatalog(db::Connection& catalog, std::int64_t catalogId) {
  if (catalog.Query("SELECT CATALOGID FROM CATALOG WHERE CATALOGID = ?", {catalogId}, 1).empty()) return std::nullopt;
  return InTransaction(catalog, [&] { return Remove(catalog, catalogId); });
}

}  // namespace zorvan::server
