#pragma once
// Rows the optimising layer held back and now hands to its backend in one go
// (see InsertBatches, ConnectionBackend::SendHeld): the inserts of one table,
// or the deletes or updates that wait with them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/DbError.h"
#include "db/Value.h"

namespace zorvan::db {

struct HeldBatch {
  enum class Kind {
    Insert,  // `rows` new rows of `table`, each one value per column of `columns`
    Delete,  // of the rows whose key column is one of `values`
    Update,  // of one column of `rows` rows, by identity
  };
  Kind kind = Kind::Insert;
  // The batch as one statement with '?' placeholders for `values`: a
  // multi-row INSERT, "DELETE ... WHERE key IN (...)" or "UPDATE ... FROM
  // (VALUES ...)". Any backend may simply run it, except where the backend
  // sends new rows whole (ConnectionBackend::SendsRowsWhole): an insert that
  // names its columns then has no text, and goes by `columns` alone.
  std::string sql;
  // Insert: the rows' values, row after row, each in the order of `columns`.
  // Otherwise the statement's values.
  Params values;
  std::size_t rows = 0;
  // Insert: the table and its columns as the statements name them, so that
  // a backend can send the rows in a form of its own (COPY, say); no columns
  // when the insert's values are not one placeholder per column (then only
  // `sql` says what the rows are). Delete and Update: the table only.
  std::string table;
  std::vector<std::string> columns;
};

// Each row of a held change (Kind::Update) is there to change: a batch that
// changed fewer rows missed one, which the row's own statement would have
// reported. Raised as that statement is refused, so that the run is done
// again statement by statement.
inline void CheckRowsChanged(const HeldBatch& batch, std::int64_t changed) {
  if (batch.kind == HeldBatch::Kind::Update && changed >= 0 && static_cast<std::size_t>(changed) < batch.rows)
    throw DbError(E_FAIL, "HY000", "the row to update was not found", batch.sql);
}

}  // namespace zorvan::db
