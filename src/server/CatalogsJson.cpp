/*
 * Turns the catalog listing into compact JSON on one line, its keys in the order written here
 * because ordered_json keeps insertion order.
 */
#include "server/CatalogsJson.h"

#include <nlohmann/json.hpp>

namespace zorvan::server {

std::string CatalogsAsJson(const std::vector<CatalogCounts>& catalogs) {
  // Starts as an explicit array so that an empty listing prints [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& c : catalogs) {
    list.push_back({{"id", c.id},
                    {"catalog", c.supplierCatalogId},
                    {"version", c.version},
                    {"language", c.language},
                    {"name", c.name},
                    {"nodes", c.nodes},
                    {"products", c.products},
                    {"prices", c.prices},
                    {"placements", c.placements}});
  }
  // Texts of a document are UTF-8; a damaged sequence is replaced, not fatal.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace zorvan::server
