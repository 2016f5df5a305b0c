#pragma once
// Inserts one ICON row for an image file name and returns its ICONID.
// Used by the catalog registration and by the catalog node writer.
#include <cstdint>
#include <string_view>

namespace zorvan::db {
class Connection;
}

namespace zorvan::header {

// Every failure raises (db::DbError); the file name is bound, never spliced.
std::int32_t InsertIcon(std::string_view fileName, db::Connection* connection);

}  // namespace zorvan::header
