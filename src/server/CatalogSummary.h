#pragma once
// What is loaded: the catalogs of the catalog database with their counts.
#include <cstdint>
#include <string>
#include <vector>

#include "db/Connection.h"

namespace zorvan::server {

struct CatalogCounts {
  std::int64_t id = 0;
  std::string supplierCatalogId;
  std::string version;
  std::string language;  // empty when the catalog has no language row
  std::string name;
  std::int64_t nodes = 0;       // CATALOGNODE rows of the catalog
  std::int64_t products = 0;    // PRODUCT rows of its supplier, catalog id and version
  std::int64_t prices = 0;      // CATALOGPRODUCTPRICE rows of those products
  std::int64_t placements = 0;  // PRODUCTSBYCATEGORY rows in the categories of its nodes
};

// Every catalog, by CATALOGID.
std::vector<CatalogCounts> ListCatalogs(db::Connection& catalog);

}  // namespace zorvan::server
