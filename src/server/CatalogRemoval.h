#pragma once
// Taking a loaded catalog back: its nodes, categories, placements, language
// and supplier rows, and the products that belong only to it with their
// prices, feature values and references. A product that another product still
// names as its alternative is disabled instead of deleted, as a delete of a
// product update does. The supplier-wide rows (units, manufacturers, property
// groups, properties, icons) stay: other catalogs of the supplier share them.
#include <cstdint>
#include <optional>

#include "db/Connection.h"

namespace zorvan::server {

struct CatalogRemoval {
  std::int64_t nodes = 0;
  std::int64_t categories = 0;
  std::int64_t placements = 0;
  std::int64_t productsDeleted = 0;
  std::int64_t productsDisabled = 0;
  std::int64_t prices = 0;
  std::int64_t featureValues = 0;
  std::int64_t references = 0;
};

// Removes the catalog of CATALOGID `catalogId` inside one transaction of its
// own: all of it, or nothing (a failure raises DbError and rolls back).
// Nothing when there is no such catalog.
std::optional<CatalogRemoval> RemoveCatalog(db::Connection& catalog, std::int64_t catalogId);

}  // namespace zorvan::server
