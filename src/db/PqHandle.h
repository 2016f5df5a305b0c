#pragma once
// libpq's connection and results, freed with their owner, and the failure
// a result reports as the DbError of its statement.
#include <memory>
#include <string_view>

#include "db/DbError.h"
#include "db/PqLibrary.h"

namespace zorvan::db::pq {

struct ConnectionCloser {
  void operator()(PGconn* connection) const { Libpq().PQfinish(connection); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { Libpq().PQclear(result); }
};
using ConnectionHandle = std::unique_ptr<PGconn, ConnectionCloser>;
using ResultHandle = std::unique_ptr<PGresult, ResultClearer>;

// Whether the result is a statement's success (with or without rows, or the
// start of a COPY).
bool Succeeded(const PGresult* result);

// The failure of a statement: the server's SQLSTATE and message (with its
// detail and hint), or, where the server sent none, libpq's own text; a
// connection that libpq found broken is SQLSTATE 08006. `result` may be null.
DbError FailureOf(const PGresult* result, const PGconn* connection, std::string_view sql);

}  // namespace zorvan::db::pq
