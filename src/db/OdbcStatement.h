#pragma once
// ODBC statements: preparing one, binding its values, running it and reading
// its rows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/OdbcHandle.h"

namespace zorvan::db::odbc {

// A prepared statement of a connection's cache.
struct Prepared {
  Handle statement;
  SQLSMALLINT parameters = 0;
  // The columns of its rows, described at the first execution that had any:
  // a prepared statement's rows keep their shape.
  std::vector<std::string> columnNames;
  std::vector<int> columnKinds;  // how each column is read
};

// Prepares `sql` on the connection; counts the prepare in `stats`.
std::unique_ptr<Prepared> PrepareStatement(const Handle& connection, std::string_view sql, ConnectionStats& stats);

// Binds the values, runs the prepared statement and reads its rows into
// `result` when given (at most `maxRows` of them when maxRows > 0); answers
// the number of rows changed. The statement counts in `stats` once bound,
// with `roundTrips` round trips. `refused` is set when the database refused
// the statement itself (not the reading of its rows): the caller prepares
// it afresh next time.
std::int64_t RunPrepared(Prepared& prepared, const Params& params, std::size_t maxRows, ResultSet* result,
                         std::string_view sql, ConnectionStats& stats, std::uint64_t roundTrips, bool& refused);

}  // namespace zorvan::db::odbc
