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

namespace {

struct ListingColumns {
  int type = -1, name = -1, precision = -1;
  explicit ListingColumns(const ResultSet& listing)
      : type(listing.ColumnIndex("TYPE_NAME")),
        name(listing.ColumnIndex("COLUMN_NAME")),
        precision(listing.ColumnIndex("PRECISION")) {}
  bool Complete() const { return type >= 0 && name >= 0 && precision >= 0; }
};

// Adds the width of a listed column of `table` when it is a Unicode text.
void AddListedColumn(const std::string& table, const std::vector<Value>& row, const ListingColumns& columns,
                     ColumnSizes& sizes) {
  std::string type = AsText(row[static_cast<std::size_t>(columns.type)]);
  if (type.find("identity") != std::string::npos) return;
  if (type != "nchar" && type != "nvarchar") return;
  std::string column = AsText(row[static_cast<std::size_t>(columns.name)]);
  auto width = static_cast<int>(AsInteger(row[static_cast<std::size_t>(columns.precision)], 0));
  sizes.Add(table + "." + column, width);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

// The columns of all `tables` from one statement, where the dialect has
// one: the widths are added table by table in the order of `tables`, as the
// listings one at a time add them. False, and nothing added, when the
// dialect has none or it fails: the tables are then listed one at a time,
// which reports a failure where it happens.
template <std::size_t N>
bool ReadAllTablesAtOnce(const std::array<std::string_view, N>& tables, Connection& connection, ColumnSizes& sizes) {
  const std::string sql = connection.Dialect().ColumnListingOfTables();
  if (sql.empty()) return false;
  std::string names;
  for (std::string_view table : tables) {
    if (!names.empty()) names += ',';
    names += table;
  }
  ResultSet listing;
  try {
    listing = ExecuteStatement(&connection, sql, {Value(names)});
  } catch (const std::exception&) {
    return false;
  }
  const ListingColumns columns(listing);
  const int tableColumn = listing.ColumnIndex("TABLE_NAME");
  if (!columns.Complete() || tableColumn < 0) return false;
  for (std::string_view table : tables) {
    const std::string lower = Lower(table);
    for (const std::vector<Value>& row : listing.rows)
      if (AsText(row[static_cast<std::size_t>(tableColumn)]) == lower)
        AddListedColumn(std::string(table), row, columns, sizes);
  }
  return true;
}

}  // namespace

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
  const ListingColumns columns(listing);
  if (!columns.Complete()) {
    log.WriteMessage(kError, kMsgExecuteFailed, sql + " ['" + table + "']");
    return E_FAIL;
  }
  for (const std::vector<Value>& row : listing.rows) AddListedColumn(table, row, columns, sizes);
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
  if (!ReadAllTablesAtOnce(kCatalogTables, *catalog, sizes)) {
    for (std::string_view table : kCatalogTables) {
      if (Failed(ReadTableColumns(std::string(table), *catalog, sizes, log))) {
        log.WriteMessage(kError, kMsgCatalogTableFailed, std::string(table));
        return sizes;
      }
    }
  }
  if (!ReadAllTablesAtOnce(kCommonTables, *common, sizes)) {
    for (std::string_view table : kCommonTables) {
      if (Failed(ReadTableColumns(std::string(table), *common, sizes, log))) {
        log.WriteMessage(kError, kMsgCommonTableFailed, std::string(table));
        return sizes;
      }
    }
  }
  return sizes;
}

}  // namespace zorvan::db
