/*
 * Inserts the ICON row through a recordset and reads its ICONID back after the update and before
 * the close, with -1 as fallback.
 */
#include "header/InsertIcon.h"

#include "db/SqlLayer.h"

namespace zorvan::header {

std::int32_t InsertIcon(std::string_view fileName, db::Connection* connection) {
  auto icon = db::OpenInsertRecordset(connection, "ICON");
  db::SetFieldValue(*icon, "ICONFILENAME", std::string(fileName));
  db::UpdateRecordset(*icon);
  const auto id = static_cast<std::int32_t>(db::AsInteger(db::GetFieldValue(*icon, "ICONID"), -1));
  db::CloseRecordset(*icon);
  return id;
}

}  // namespace zorvan::header
