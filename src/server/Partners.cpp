/*
 * Reads and writes the BUSINESSPARTNER table. AddPartner takes one of two ways: without an id the
 * database assigns one and the insert hands it back; with an id the row is written as asked, and
 * the identity generator is moved on afterwards where the backend needs it. PartnerIdTaken lets a
 * caller test an id beforehand.
 */
#include "server/Partners.h"

namespace zorvan::server {
namespace {

db::Value TextOrNull(const std::string& text) {
  if (text.empty()) return db::Value{};
  return db::Value{text};
}

// After a row was given an explicit id, later rows must not be handed the
// same one by the identity generator.
void MoveIdentityPast(db::Connection& common) {
  if (common.Dialect().Kind() != db::DialectKind::PostgreSql) return;  // SQLite and SQL Server move on by themselves
  // setval makes the next generated id one above the highest stored: with ids 1, 2 and 900 the
  // next is 901. This must follow the insert, since MAX has to see the new row.
  common.Query(
      "SELECT setval(pg_get_serial_sequence('businesspartner', 'businesspartnerid'), "
      "(SELECT MAX(BUSINESSPARTNERID) FROM BUSINESSPARTNER))");
}

}  // namespace

bool PartnerIdTaken(db::Connection& common, std::int64_t id) {
  return !common.Query("SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = ?", {id}, 1).empty();
}

std::int64_t AddPartner(db::Connection& common, const std::string& name, const std::string& duns,
                        std::optional<std::int64_t> id) {
  if (!id) {
    const auto rows = common.Query(
        common.Dialect().InsertReturningIdentity("BUSINESSPARTNER", {"NAME", "DUNSNUMBER"}, "BUSINESSPARTNERID"),
        {name, TextOrNull(duns)});
    if (rows.empty() || rows.rows.front().empty()) {
      throw db::DbError(E_FAIL, "", "the new business partner's id was not returned", "INSERT INTO BUSINESSPARTNER");
    }
    return db::AsInteger(rows.rows.front().front(), -1);
  }
  const bool sqlServer = common.Dialect().Kind() == db::DialectKind::SqlServer;
  // SQL Server refuses explicit identity values unless this is on. The setting lasts for the
  // session and holds for one table at a time, so both the failing and the normal path switch it
  // off again.
  if (sqlServer) common.Execute("SET IDENTITY_INSERT BUSINESSPARTNER ON");
  try {
    common.Execute("INSERT INTO BUSINESSPARTNER (BUSINESSPARTNERID, NAME, DUNSNUMBER) VALUES (?, ?, ?)",
                   {*id, name, TextOrNull(duns)});
  } catch (...) {
    if (sqlServer) common.Execute("SET IDENTITY_INSERT BUSINESSPARTNER OFF");
    throw;
  }
  if (sqlServer) common.Execute("SET IDENTITY_INSERT BUSINESSPARTNER OFF");
  MoveIdentityPast(common);
  return *id;
}

std::vector<Partner> ListPartners(db::Connection& common) {
  std::vector<Partner> partners;
  const auto rows = common.Query("SELECT BUSINESSPARTNERID, NAME, DUNSNUMBER FROM BUSINESSPARTNER ORDER BY BUSINESSPARTNERID");
  for (const auto& row : rows.rows) {
    partners.push_back({db::AsInteger(row.at(0)), db::AsText(row.at(1)), db::AsText(row.at(2))});
  }
  return partners;
}

}  // namespace zorvan::server
