/*
 * Keeps one byte of flags per product id, indexed by the id's distance from lowest_, and counts
 * from them the products left in no group. Insertions stretch the range, and placements and
 * removals only set bits inside it. A product must therefore be noted as inserted first, or its
 * placement can be lost.
 */
#include "bmecat/UnplacedProducts.h"

#include "db/SqlLayer.h"
#include "db/TypedStatements.h"

namespace zorvan::bmecat {

void UnplacedProducts::NoteInserted(std::int32_t catalogDbId, std::int32_t productId) {
  // Zero in lowest_ means empty, so no id of zero or below may enter.
  if (productId <= 0) return;
  catalogDbId_ = catalogDbId;
  if (lowest_ == 0) {
    lowest_ = highest_ = productId;
    flags_.assign(1, 0);
  } else if (productId < lowest_) {
    // With lowest_ 10, id 7 puts three zero bytes in front, keeping id 10's flags at index 3.
    flags_.insert(flags_.begin(), static_cast<std::size_t>(lowest_ - productId), 0);
    lowest_ = productId;
  } else if (productId > highest_) {
    flags_.resize(static_cast<std::size_t>(productId - lowest_) + 1, 0);
    highest_ = productId;
  }
  flags_[static_cast<std::size_t>(productId - lowest_)] |= kInserted;
}

std::int64_t UnplacedProducts::Count(const std::function<bool(std::int32_t productId)>& stillPlaced) const {
  std::int64_t count = 0;
  for (std::size_t at = 0; at < flags_.size(); ++at) {
    const std::uint8_t flags = flags_[at];
    if ((flags & kInserted) == 0) continue;
    if ((flags & kPlaced) == 0) {
      // Flags keep no order of placing and removing, so only stillPlaced can settle a removed one;
      // without it the product counts as placed.
      ++count;
    } else if ((flags & kRemoved) != 0 && stillPlaced && !stillPlaced(lowest_ + static_cast<std::int32_t>(at))) {
      ++count;
    }
  }
  return count;
}

std::int64_t UnplacedProducts::CountInNoGroup(db::Connection* connection) const {
  return Count([this, connection](std::int32_t productId) {
    if (connection == nullptr) return true;
    const db::SqlDialect& dialect = connection->Dialect();
    const std::string sql = "SELECT " + dialect.FirstRowPrefix() +
                            "PRODUCTSBYCATEGORY.PRODUCTID FROM PRODUCTSBYCATEGORY, CATALOGNODE WHERE "
                            "PRODUCTSBYCATEGORY.PRODUCTID = ? AND CATALOGNODE.CATEGORYID = PRODUCTSBYCATEGORY.CATEGORYID "
                            "AND CATALOGNODE.CATALOGID = ?" +
                            dialect.FirstRowSuffix();
    static const db::LookupOf kPlacedInCatalog({"PRODUCTSBYCATEGORY", "CATALOGNODE"});
    // A result of -1 is taken as no placement left.
    return db::LookupNumber(kPlacedInCatalog, sql, connection, {std::int64_t{productId}, std::int64_t{catalogDbId_}}) != -1;
  });
}

void UnplacedProducts::Clear() {
  catalogDbId_ = 0;
  lowest_ = highest_ = 0;
  flags_ = {};
}

}  // namespace zorvan::bmecat
