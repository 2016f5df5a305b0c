#include "db/ColumnSizes.h"

#include <array>
#include <exception>
#include <string_view>

#include "base/UploadLog.h"
#include "db/CatalogDatabase.h"
#include "db/SqlLayer.h"

namespace zorvan::db {

namespace {

constexpr int kMsgNoConnection = 121;
constexpr int kMsgCatalogTableFailed = 122;
constexpr int kMsgCommonTableFailed = 123;
constexpr int kMsgExecuteFailed = 124;
constexpr int kMsgDatabaseReported = 245;

constexpr std::array<std::string_view, 15> kCatalogTables{
    "CATALOG", "CATALOGBYLANGUAGE", "CATALOGNODEBYBP", "PROPERTYGROUP",       "PROPERTY",
    "PROPSBYPROPGROUP", "CATALOGNODE", "PRODUCTCATEGORY", "PRODUCT",           "UNIT",
    "PRODUCTPROPVALUE", "CATALOGPRODUCTPRICE", "ALTERNATIVEPRODUCTS", "PRODUCTSBYCATEGORY", "MANUFACTURER"};
constexpr std::array<std::string_view, 2> kCommonTables{"BUSINESSPARTNER", "CURRENCY"};

}  // namespace

int ColumnSizes::ColumnWidth(const std::string& key) { return widths_.try_emplace(key, 0).first->second; }

void ColumnSizes::Add(const std::string& key, int width) { widths_.try_emplace(key, width); }

Result ReadTableColumns(const std::string& table, Connection& connection, ColumnSizes& sizes, UploadLog& log) {
  std::string sql = connection.Dialect().ColumnListing();
  ResultSet listing;
  try {
    listing = ExecuteStatement(&connection, sql, {Value(table)});
  } catch (const std::exception& error) {
    // The listing of this table is lost; the caller stops reading tables and
    // the upload goes on with the widths found so far.
    log.WriteMessage(kError, kMsgExecuteFailed, sql + " ['" + table + "']");
    log.WriteMessage(kError, kMsgDatabaseReported, error.what());
    return E_FAIL;
  }
  int typeColumn = listing.ColumnIndex("TYPE_NAME");
  int nameColumn = listing.ColumnIndex("COLUMN_NAME");
  int precisionColumn = listing.ColumnIndex("PRECISION");
  if (typeColumn < 0 || nameColumn < 0 || precisionColumn < 0) {
    log.WriteMessage(kError, kMsgExecuteFailed, sql + " ['" + table + "']");
    return E_FAIL;
  }
  for (const std::vector<Value>& row : listing.rows) {
    std::string type = AsText(row[static_cast<std::size_t>(typeColumn)]);
    if (type.find("identity") != std::string::npos) continue;
    if (type != "nchar" && type != "nvarchar") continue;
    std::string column = AsText(row[static_cast<std::size_t>(nameColumn)]);
    auto width = static_cast<int>(AsInteger(row[static_cast<std::size_t>(precisionColumn)], 0));
    sizes.Add(table + "." + column, width);
  }
  return S_OK;
}

ColumnSizes ReadColumnSizes(CatalogDatabase& database, UploadLog& log) {
  ColumnSizes sizes;
  Connection* catalog = database.GetConnection(kCatalogConnection);
  Connection* common = database.GetConnection(kCommonConnection);
  if (!catalog || !common) {
    log.WriteMessage(kError, kMsgNoConnection);
    return sizes;
  }
  for (std::string_view table : kCatalogTables) {
    if (Failed(ReadTableColumns(std::string(table), *catalog, sizes, log))) {
      log.WriteMessage(kError, kMsgCatalogTableFailed, std::string(table));
      return sizes;
    }
  }
  for (std::string_view table : kCommonTables) {
    if (Failed(ReadTableColumns(std::string(table), *common, sizes, log))) {
      log.WriteMessage(kError, kMsgCommonTableFailed, std::string(table));
      return sizes;
    }
  }
  return sizes;
}

}  // namespace zorvan::db
