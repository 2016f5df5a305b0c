#pragma once
// The SQLite backend (sqlite3 C API): connection string "sqlite:PATH".
#include <memory>
#include <string>

#include "db/Connection.h"
#include "db/ConnectionBackend.h"

namespace zorvan::db {

// `optimize`: look-up cache inside the run's transaction and inserts that
// answer their new row's key without a RETURNING clause. `optimistic` (with
// `optimize`): see OpenOptions::optimistic.
std::unique_ptr<Connection> OpenSqliteConnection(const std::string& path, bool createIfMissing, bool optimize = true,
                                                 bool optimistic = false, const StatementTimeouts& timeouts = {});

// The backend alone, for an OptimisingConnection to run over (which the
// connection above is): statements as the layer sends them.
std::unique_ptr<ConnectionBackend> OpenSqliteBackend(const std::string& path, bool createIfMissing,
                                                     bool optimize = true, bool optimistic = false,
                                                     const StatementTimeouts& timeouts = {});

}  // namespace zorvan::db
