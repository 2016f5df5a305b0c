#include "articles/UnitsAndManufacturers.h"

#include "base/BoundedText.h"
#include "base/Unicode.h"
#include "base/UploadLog.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"

namespace zorvan::articles {
namespace {

constexpr int kManufacturerIdNumberedMessage = 426;  // name, id given, generated id

// The first `count` characters of a text, counted in UTF-16 units as the
// database columns count them; a character is never split.
std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  return text.substr(0, PrefixWithinUnits(text, count));
}

}  // namespace

bool UnitExists(std::string_view unitCode, db::Connection* connection) {
  const std::string sql = "SELECT " + connection->Dialect().FirstRowPrefix() + "UNITCODE FROM UNIT WHERE UNITCODE=?" +
                          connection->Dialect().FirstRowSuffix();
  static const db::LookupOf kUnit({"UNIT"}, {"UNITCODE"});
  return !db::Select(connection, kUnit, sql, {std::string(unitCode)}).empty();
}

Result InsertUnitCode(std::string_view unitCode, std::string_view unitDescription, db::Connection* connection,
                      UploadLog& log) {
  if (unitCode.empty()) {
    log.WriteMessage(kError, 154);
    return E_FAIL;
  }
  try {
    static const db::InsertOf kUnit("UNIT", {"UNITCODE", "UNITDESCRIPTION"});
    db::Write(connection, kUnit, {std::string(unitCode), std::string(unitDescription)});
  } catch (const db::DbError&) {
    log.WriteMessage(kError, 155, std::string(unitCode));
  }
  return S_OK;
}

std::string GeneratedManufacturerId(std::string_view manufacturerName, std::string_view supplierName) {
  std::string id(FirstCharacters(manufacturerName, 6));
  id += FirstCharacters(supplierName, 4);
  return id;
}

std::string NumberedManufacturerId(std::string_view generatedId, int number, std::size_t width) {
  const std::string digits = std::to_string(number);
  if (digits.size() >= width) return {};
  std::string id(FirstCharacters(generatedId, width - digits.size()));
  id += digits;
  return id;
}

Result FindOrInsertManufacturer(BoundedText& idOut, std::string_view manufacturerName, std::string_view supplierName,
                                db::Connection* connection, UploadLog& log) {
  idOut.Clear();
  static const db::LookupOf kByName({"MANUFACTURER"}, {"MANUFACTURERNAME"});
  static const db::LookupOf kById({"MANUFACTURER"}, {"MANUFACTURERID"});
  static const db::InsertOf kManufacturer("MANUFACTURER", {"MANUFACTURERID", "MANUFACTURERNAME"});
  constexpr std::string_view kByNameSql = "SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERNAME = ?";
  const std::string name(manufacturerName);
  const std::string byName = db::LookupText(kByName, kByNameSql, connection, {name});
  if (!byName.empty()) {
    idOut.Assign(byName, log, "MANUFACTURERID");
    return S_OK;
  }
  // No manufacturer has the name. One that holds the generated id has another
  // name ("Kessler Pumpen" and "Kessler Ventile" both make KessleHolt): this
  // one gets the id numbered until it is free (KessleHol2, KessleHol3, ...),
  // kept within the generated id's width.
  const std::string generated = GeneratedManufacturerId(manufacturerName, supplierName);
  std::size_t width = kManufacturerIdLength;
  if (idOut.capacity() > 0 && static_cast<std::size_t>(idOut.capacity()) < width)
    width = static_cast<std::size_t>(idOut.capacity());
  const std::string byIdSql =
      "SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERID =? ORDER BY MANUFACTURERID";
  std::string id = generated;
  for (int number = 2; !id.empty(); ++number) {
    if (!db::LookupText(kById, byIdSql, connection, {id}).empty()) {
      id = NumberedManufacturerId(generated, number, width);
      continue;
    }
    try {
      db::Write(connection, kManufacturer, {id, name});
      idOut.Assign(id, log, "MANUFACTURERID");
      if (id != generated) log.WriteMessage(kDetail, kManufacturerIdNumberedMessage, name, id, generated);
      return S_OK;
    } catch (const db::DbError&) {
      // Another upload at the same time may have added the same manufacturer
      // first (the insert waited for it and then met its key): the article is
      // linked to that row instead of losing its manufacturer.
      const std::string added = db::LookupText(kByName, kByNameSql, connection, {name});
      if (!added.empty()) {
        idOut.Assign(added, log, "MANUFACTURERID");
        return S_OK;
      }
      // A manufacturer of another name took the id meanwhile: the next number.
      // Any other refusal ends the search.
      if (db::LookupText(kById, byIdSql, connection, {id}).empty()) break;
      id = NumberedManufacturerId(generated, number, width);
    }
  }
  log.WriteMessage(kError, 162, name);
  return S_OK;
}

}  // namespace zorvan::articles
