#pragma once
// Business partners of the common database.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/Connection.h"

namespace zorvan::server {

struct Partner {
  std::int64_t id = 0;
  std::string name;
  std::string duns;  // empty when the partner has none
};

// Adds a partner and returns its BUSINESSPARTNERID. With `id` the row gets
// that id (a buyer id the documents name); the identity sequence is then moved
// past it where the backend keeps one. An empty DUNS is stored as NULL.
// Raises DbError (for example when the id is taken).
std::int64_t AddPartner(db::Connection& common, const std::string& name, const std::string& duns,
                        std::optional<std::int64_t> id);

// True when a partner holds this BUSINESSPARTNERID.
bool PartnerIdTaken(db::Connection& common, std::int64_t id);

// Every partner, by id.
std::vector<Partner> ListPartners(db::Connection& common);

}  // namespace zorvan::server
