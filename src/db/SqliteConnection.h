#pragma once
// The SQLite backend (sqlite3 C API): connection string "sqlite:PATH".
#include <memory>
#include <string>

#include "db/Connection.h"

namespace zorvan::db {

std::unique_ptr<Connection> OpenSqliteConnection(const std::string& path, bool createIfMissing);

}  // namespace zorvan::db
