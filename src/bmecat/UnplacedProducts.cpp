/*
 * Works out how many of a run's products stand in no group, from three unsorted id lists gathered
 * while the document was read. Count settles what it can in memory and puts only the doubtful ids
 * to a callback, which CountInNoGroup fills with a database look-up. The look-up uses the catalog
 * id noted last, so one object serves one catalog until Clear.
 */
#include "bmecat/UnplacedProducts.h"

#include <algorithm>

#include "db/SqlLayer.h"

namespace zorvan::bmecat {
namespace {

std::vector<std::int32_t> Sorted(std::vector<std::int32_t> ids) {
  if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

std::int64_t UnplacedProducts::Count(const std::function<bool(std::int32_t productId)>& stillPlaced) const {
  if (inserted_.empty()) return 0;
  const std::vector<std::int32_t> inserted = Sorted(inserted_);
  const std::vector<std::int32_t> placed = Sorted(placed_);
  const std::vector<std::int32_t> removed = Sorted(removed_);
  std::int64_t count = 0;
  // With inserted 1, 2, 3, placed 2, 3 and removed 3, product 1 counts, 2 does not, and 3 depends
  // on stillPlaced.
  for (const std::int32_t id : inserted) {
    if (!std::binary_search(placed.begin(), placed.end(), id)) {
      ++count;
    } else if (std::binary_search(removed.begin(), removed.end(), id) && stillPlaced && !stillPlaced(id)) {
      ++count;
    }
  }
  return count;
}

std::int64_t UnplacedProducts::CountInNoGroup(db::Connection* connection) const {
  return Count([this, connection](std::int32_t productId) {
    // Without a connection a doubtful product passes as placed.
    if (connection == nullptr) return true;
    const db::SqlDialect& dialect = connection->Dialect();
    const std::string sql = "SELECT " + dialect.FirstRowPrefix() +
                            "PRODUCTSBYCATEGORY.PRODUCTID FROM PRODUCTSBYCATEGORY, CATALOGNODE WHERE "
                            "PRODUCTSBYCATEGORY.PRODUCTID = ? AND CATALOGNODE.CATEGORYID = PRODUCTSBYCATEGORY.CATEGORYID "
                            "AND CATALOGNODE.CATALOGID = ?" +
                            dialect.FirstRowSuffix();
    return db::LookupNumber(sql, connection, {std::int64_t{productId}, std::int64_t{catalogDbId_}}) != -1;
  });
}

void UnplacedProducts::Clear() {
  catalogDbId_ = 0;
  inserted_ = {};
  placed_ = {};
  removed_ = {};
}

}  // namespace zorvan::bmecat
