/*
 * Builds the description of both databases' tables once and answers lookups on it. MakeTables
 * lists the tables, AllTables keeps the list in a static, and TablesOf and FindTable walk it and
 * return pointers into it, which stay valid because the list doesn't change once built. The order
 * of the list is the creation order, so a new table belongs after those it refers to. A link
 * between tables is noted in a column's `references`, and some links are declared as foreign keys
 * as well.
 */
#include "server/schema/Tables.h"

namespace zorvan::server {
namespace {

// Short constructors keep the table list below readable.
ColumnDef Id(std::string name) { return {std::move(name), ColumnType::Identity, 0, true, {}, {}}; }
// Nullable. `references` only records which table's key the column holds; a constraint needs an
// entry in the table's foreignKeys as well.
ColumnDef Int(std::string name, std::string references = {}) {
  return {std::move(name), ColumnType::Integer, 0, false, {}, std::move(references)};
}
ColumnDef IntNotNull(std::string name, std::string references = {}) {
  return {std::move(name), ColumnType::Integer, 0, true, {}, std::move(references)};
}
ColumnDef Real(std::string name) { return {std::move(name), ColumnType::Real, 0, false, {}, {}}; }
ColumnDef Text(std::string name, int width) { return {std::move(name), ColumnType::Text, width, false, {}, {}}; }
ColumnDef TextNotNull(std::string name, int width) {
  return {std::move(name), ColumnType::Text, width, true, {}, {}};
}
ColumnDef LongText(std::string name) { return {std::move(name), ColumnType::LongText, 0, false, {}, {}}; }

// Refers to PRODUCT's identity column, so a table using it has to come after PRODUCT in the list.
ForeignKeyDef ToProduct(std::string column) { return {std::move(column), "PRODUCT", "PRODUCTID"}; }

// Widths hold the longest values BMEcat 1.2 allows for the elements stored in
// them (SUPPLIER_AID 32, DESCRIPTION_SHORT 80, MANUFACTURER_AID 50, GROUP_ID 50,
// FNAME 60, FVALUE 60, MIME_SOURCE 250, ...), or the fixed capacity of the
// field that feeds them where that is larger (file names 259).
std::vector<TableDef> MakeTables() {
  // Each entry is filled by position: name, database, columns, primary key, foreign keys, indexes,
  // natural key. The empty braces hold a place, and dropping one would shift the later lists into
  // the wrong member.
  std::vector<TableDef> tables;

  // Common database.
  tables.push_back({"BUSINESSPARTNER", DatabasePart::Common,
                    {Id("BUSINESSPARTNERID"), TextNotNull("NAME", 50), Text("DUNSNUMBER", 50)},
                    {},
                    {},
                    {{"IDX_BUSINESSPARTNER_1", {"DUNSNUMBER"}, false}, {"IDX_BUSINESSPARTNER_2", {"NAME"}, false}},
                    {"NAME", "DUNSNUMBER"}});
  // The code itself is the primary key; with no identity values to replace, the natural key stays
  // empty.
  tables.push_back({"CURRENCY", DatabasePart::Common, {TextNotNull("CURRENCYCODE", 3)}, {"CURRENCYCODE"}, {}, {}, {}});

  // Catalog database.
  tables.push_back({"ICON", DatabasePart::Catalog, {Id("ICONID"), Text("ICONFILENAME", 260)}, {}, {}, {},
                    {"ICONFILENAME"}});
  tables.push_back({"CATALOG", DatabasePart::Catalog,
                    {Id("CATALOGID"), Text("SUPPLIERCATALOGID", 20), Text("VERSION", 7), Text("CATALOGNAME", 100),
                     Text("CATALOGDESCRIPTION", 250), LongText("USERDEFINEDEXTENSION"), Int("ICONID", "ICON")},
                    {},
                    {},
                    {{"IDX_CATALOG_1", {"SUPPLIERCATALOGID", "VERSION"}, false}},
                    {"SUPPLIERCATALOGID", "VERSION"}});
  tables.push_back({"CATALOGBYLANGUAGE", DatabasePart::Catalog,
                    {IntNotNull("CATALOGID", "CATALOG"), Text("LANGUAGEID", 3)},
                    {},
                    {},
                    {{"IDX_CATALOGBYLANGUAGE_1", {"CATALOGID", "LANGUAGEID"}, false}},
                    {}});
  // BUSINESSPARTNER is in the common database while this table is in the catalog database; the
  // link is noted in `references` and no foreign key is declared.
  tables.push_back({"PRODUCTCATEGORY", DatabasePart::Catalog,
                    {Id("CATEGORYID"), Text("CATEGORYNAME", 255), Text("CATEGORYCLASSIFICATION", 50),
                     Text("UNSPSCCODE", 20), Text("VERSION", 7), Int("BUSINESSPARTNERID", "BUSINESSPARTNER"),
                     Text("SUPPLIERCATALOGID", 20)},
                    {},
                    {},
                    {},
                    {"SUPPLIERCATALOGID", "VERSION", "BUSINESSPARTNERID", "CATEGORYNAME"}});
  // PARENTNODEID points back into this table and may be null, so a node can be stored without a
  // parent. The second index starts with CATEGORYID because the first doesn't contain that column.
  tables.push_back({"CATALOGNODE", DatabasePart::Catalog,
                    {Id("NODEID"), IntNotNull("CATALOGID", "CATALOG"), Int("PARENTNODEID", "CATALOGNODE"),
                     Int("ICONID", "ICON"), Int("CATEGORYID", "PRODUCTCATEGORY"), Text("NODENAME", 50),
                     Int("SEQUENCE"), Int("NODETYPE"), Text("NODEDESCRIPTION", 250), Text("GROUPID", 50),
                     LongText("USERDEFINEDEXTENSION")},
                    {},
                    {},
                    {{"IDX_CATALOGNODE_1", {"CATALOGID", "GROUPID"}, false},
                     {"IDX_CATALOGNODE_2", {"CATEGORYID", "CATALOGID"}, false}},
                    {"CATALOGID", "GROUPID"}});
  tables.push_back({"CATALOGNODEBYBP", DatabasePart::Catalog,
                    {IntNotNull("CATALOGID", "CATALOG"), Int("NODEID", "CATALOGNODE"),
                     Int("BUSINESSPARTNERID", "BUSINESSPARTNER")},
                    {},
                    {},
                    {{"IDX_CATALOGNODEBYBP_1", {"CATALOGID", "BUSINESSPARTNERID", "NODEID"}, false}},
                    {}});
  tables.push_back({"PROPERTYGROUP", DatabasePart::Catalog,
                    {Id("PROPERTYGROUPID"), Text("PROPERTYGROUPNAME", 60), Text("PROPERTYGROUPFEATUREID", 60),
                     Int("SUPPLIERID", "BUSINESSPARTNER")},
                    {},
                    {},
                    {{"IDX_PROPERTYGROUP_1", {"PROPERTYGROUPFEATUREID", "SUPPLIERID"}, false},
                     {"IDX_PROPERTYGROUP_2", {"SUPPLIERID", "PROPERTYGROUPNAME"}, false}},
                    {"SUPPLIERID", "PROPERTYGROUPFEATUREID", "PROPERTYGROUPNAME"}});
  tables.push_back({"PROPERTY", DatabasePart::Catalog,
                    {Id("PROPERTYID"), Text("PROPERTYNAME", 60), Int("DATATYPE")},
                    {},
                    {},
                    {{"IDX_PROPERTY_1", {"PROPERTYNAME"}, false}},
                    {"PROPERTYNAME"}});
  tables.push_back({"PROPSBYPROPGROUP", DatabasePart::Catalog,
                    {IntNotNull("PROPERTYID", "PROPERTY"), IntNotNull("PROPERTYGROUPID", "PROPERTYGROUP"),
                     Int("SEQUENCE")},
                    {},
                    {},
                    {{"IDX_PROPSBYPROPGROUP_1", {"PROPERTYGROUPID", "PROPERTYID"}, false}},
                    {}});
  tables.push_back({"UNIT", DatabasePart::Catalog, {TextNotNull("UNITCODE", 3), Text("UNITDESCRIPTION", 80)},
                    {"UNITCODE"}, {}, {}, {}});
  // MANUFACTURERID has the same width as PRODUCT's column of that name; change both together, or
  // an id stored in one may not fit the other.
  tables.push_back({"MANUFACTURER", DatabasePart::Catalog,
                    {TextNotNull("MANUFACTURERID", 50), Text("MANUFACTURERNAME", 50)},
                    {"MANUFACTURERID"},
                    {},
                    {{"IDX_MANUFACTURER_1", {"MANUFACTURERNAME"}, false}},
                    {}});
  {
    // Written out because the helpers set no default. std::string(1, '0') is the one-character SQL
    // literal 0, the value for an insert that leaves this NOT NULL column out.
    const ColumnDef disabled{"DISABLED", ColumnType::Integer, 0, true, std::string(1, '0'), {}};
    // UNITCODE and MANUFACTURERID carry the codes themselves and have no `references`, whereas
    // BUSINESSPARTNERID and PROPERTYGROUPID hold numbers a database assigned and need it for the
    // dump's natural keys. Four later tables declare foreign keys to PRODUCTID.
    tables.push_back({"PRODUCT", DatabasePart::Catalog,
                      {Id("PRODUCTID"), Text("PARTNUMBER", 32), Text("PRODUCTDESCRIPTION", 80), Text("UNITCODE", 3),
                       Int("BUSINESSPARTNERID", "BUSINESSPARTNER"), Text("MFRPARTNUMBER", 50),
                       Text("MANUFACTURERID", 50), Real("MINORDERQTY"), Real("MULTIPLEOF"), Text("DATEUPDATED", 20),
                       Int("DELIVERYLEADTIME"), Int("PRICEQUANTITY"), Text("VERSION", 7),
                       Text("SUPPLIERCATALOGID", 20), LongText("USERDEFINEDEXTENSION"), Text("IMAGEFILENAME", 260),
                       Int("PROPERTYGROUPID", "PROPERTYGROUP"), disabled},
                      {},
                      {},
                      {{"IDX_PRODUCT_1", {"PARTNUMBER", "BUSINESSPARTNERID", "VERSION"}, false}},
                      {"SUPPLIERCATALOGID", "VERSION", "BUSINESSPARTNERID", "PARTNUMBER"}});
  }
  // PRODUCTID is in the natural key though the database assigns it; its `references` entry leads
  // on to PRODUCT's own natural key. The foreign key keeps a product from being deleted while it
  // has prices.
  tables.push_back({"CATALOGPRODUCTPRICE", DatabasePart::Catalog,
                    {Id("PRICEID"), IntNotNull("PRODUCTID", "PRODUCT"), Text("GROUPBY", 20), Real("QUANTITYTO"),
                     Text("PRICEEFFECTIVEDATE", 20), Text("PRICEEXPIRYDATE", 20), Text("CURRENCYCODE", 3),
                     Real("PRICE"), Real("DISCOUNTPERC"), Real("PRICETAXPERCENTAGE")},
                    {},
                    {ToProduct("PRODUCTID")},
                    {{"IDX_CATALOGPRODUCTPRICE_1", {"PRODUCTID", "GROUPBY", "QUANTITYTO"}, false}},
                    {"PRODUCTID", "GROUPBY", "QUANTITYTO", "PRICEEFFECTIVEDATE", "CURRENCYCODE"}});
  tables.push_back({"PRODUCTPROPVALUE", DatabasePart::Catalog,
                    {IntNotNull("PRODUCTID", "PRODUCT"), Int("PROPERTYID", "PROPERTY"), Text("VALUE", 60)},
                    {},
                    {ToProduct("PRODUCTID")},
                    {{"IDX_PRODUCTPROPVALUE_1", {"PRODUCTID", "PROPERTYID"}, false}},
                    {}});
  tables.push_back({"PROPERTYENUM", DatabasePart::Catalog,
                    {Int("PROPERTYID", "PROPERTY"), Int("SEQUENCEID"), Text("VALUE", 60)},
                    {},
                    {},
                    {{"IDX_PROPERTYENUM_1", {"VALUE"}, false}, {"IDX_PROPERTYENUM_2", {"PROPERTYID", "SEQUENCEID"}, false}},
                    {}});
  // Both columns refer to PRODUCT, so a product can't be deleted while it stands on either side.
  // The second index serves searches by ALTERNATIVEPRODUCT, which isn't the first index's leading
  // column.
  tables.push_back({"ALTERNATIVEPRODUCTS", DatabasePart::Catalog,
                    {IntNotNull("ORIGINALPRODUCT", "PRODUCT"), IntNotNull("ALTERNATIVEPRODUCT", "PRODUCT")},
                    {},
                    {ToProduct("ORIGINALPRODUCT"), ToProduct("ALTERNATIVEPRODUCT")},
                    {{"IDX_ALTERNATIVEPRODUCTS_1", {"ORIGINALPRODUCT", "ALTERNATIVEPRODUCT"}, false},
                     {"IDX_ALTERNATIVEPRODUCTS_2", {"ALTERNATIVEPRODUCT"}, false}},
                    {}});
  // The same two columns are indexed in both orders, for finding a product's categories and a
  // category's products.
  tables.push_back({"PRODUCTSBYCATEGORY", DatabasePart::Catalog,
                    {IntNotNull("PRODUCTID", "PRODUCT"), Int("CATEGORYID", "PRODUCTCATEGORY"), Int("SEQUENCE")},
                    {},
                    {ToProduct("PRODUCTID")},
                    {{"IDX_PRODUCTSBYCATEGORY_1", {"PRODUCTID", "CATEGORYID"}, false},
                     {"IDX_PRODUCTSBYCATEGORY_2", {"CATEGORYID", "PRODUCTID"}, false}},
                    {}});
  return tables;
}

}  // namespace

// A case-sensitive search in column order. The pointer is into `columns`, so it lasts only as long
// as that vector is unchanged; an unknown name gives null.
const ColumnDef* TableDef::Column(std::string_view column) const {
  for (const auto& c : columns) {
    if (c.name == column) return &c;
  }
  return nullptr;
}

std::string TableDef::IdentityColumn() const {
  for (const auto& c : columns) {
    if (c.type == ColumnType::Identity) return c.name;
  }
  return {};
}

const std::vector<TableDef>& AllTables() {
  // Built on the first call, and C++ makes that initialisation happen once even with several
  // threads.
  static const std::vector<TableDef> tables = MakeTables();
  return tables;
}

std::vector<const TableDef*> TablesOf(DatabasePart part) {
  std::vector<const TableDef*> result;
  for (const auto& table : AllTables()) {
    // `table` must stay a reference: with a copy the stored address would dangle after the loop
    // step. The list's order carries over, so the result is in creation order too.
    if (table.part == part) result.push_back(&table);
  }
  return result;
}

// The comparison is exact: "CURRENCY" finds the table, "currency" gives null.
const TableDef* FindTable(std::string_view name) {
  for (const auto& table : AllTables()) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

}  // namespace zorvan::server
