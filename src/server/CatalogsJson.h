#pragma once
// The catalog listing as JSON, for scripts.
#include <string>
#include <vector>

#include "server/CatalogSummary.h"

namespace zorvan::server {

// One JSON array, an object per catalog with the listing's fields
// (id, catalog, version, language, name, nodes, products, prices, placements).
std::string CatalogsAsJson(const std::vector<CatalogCounts>& catalogs);

}  // namespace zorvan::server
