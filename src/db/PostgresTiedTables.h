#pragma once
// Which tables a PostgreSQL database ties to the rows whose identities are
// given (see InsertBatches::KnowTiedTables), for either of its backends:
// foreign keys either way, triggers and rules, views, in the schemas the
// statements' names are found in.
#include <string>
#include <vector>

#include "db/ConnectionBackend.h"

namespace zorvan::db {

// The query, over `givenTables` (the optimiser's own plain identifiers).
std::string TiedTablesQuery(const std::vector<std::string>& givenTables);
// Its answer; nothing known where the rows are not its shape.
TiedTables ReadTiedTables(const ResultSet& tied);

}  // namespace zorvan::db
