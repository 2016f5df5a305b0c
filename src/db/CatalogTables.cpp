#include "db/CatalogTables.h"

#include <array>

#include "db/SqlName.h"

namespace zorvan::db {

namespace {

// In write order: every table after those it refers to; the group tree's
// categories before its nodes, both before the products, the products
// before the rows that name them.
constexpr std::array<TableTraits, 16> kTables{{
    // name, identity, grows with the catalog, referred to, looked up again, write order, owner, its column[, owns rows,
    // new rows wait]
    {"BUSINESSPARTNER", "BUSINESSPARTNERID", false, true, false, 0, "", ""},
    {"CATALOG", "CATALOGID", false, true, false, 1, "", "", true},
    {"UNIT", "", false, false, true, 2, "", ""},
    {"MANUFACTURER", "", false, false, true, 3, "", "", false, true},
    {"ICON", "ICONID", false, true, true, 4, "", ""},
    {"PROPERTYGROUP", "PROPERTYGROUPID", false, true, true, 5, "", ""},
    {"PROPERTY", "PROPERTYID", false, true, true, 6, "", ""},
    {"PROPSBYPROPGROUP", "", true, false, true, 7, "", ""},  // a row for each template of the feature system
    {"PROPERTYENUM", "", false, false, true, 8, "", ""},
    {"PRODUCTCATEGORY", "CATEGORYID", true, true, true, 9, "", ""},
    {"CATALOGNODE", "NODEID", true, true, true, 10, "CATALOG", "CATALOGID"},
    {"PRODUCT", "PRODUCTID", true, true, false, 11, "", "", true},
    {"CATALOGPRODUCTPRICE", "PRICEID", true, false, false, 12, "PRODUCT", "PRODUCTID"},
    {"PRODUCTPROPVALUE", "", true, false, false, 13, "", ""},
    {"ALTERNATIVEPRODUCTS", "", true, false, false, 14, "", ""},
    {"PRODUCTSBYCATEGORY", "", true, false, false, 15, "", ""},
}};

}  // namespace

const TableTraits* TraitsOfTable(std::string_view table) {
  for (const TableTraits& traits : kTables)
    if (traits.name.size() == table.size() && SameName(traits.name, table)) return &traits;
  return nullptr;
}

namespace detail {
TableList KnownTables() { return {kTables.data(), kTables.data() + kTables.size()}; }
}  // namespace detail

}  // namespace zorvan::db
