// What the connection makes of a write the SQL layer describes is what it
// would read from the write's text: the typed request and the text never
// disagree about the table written or the columns given.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/LookupCache.h"
#include "db/SqlDialect.h"
#include "db/TypedStatements.h"
#include "db/WriteRequest.h"

namespace zorvan::db {
namespace {

// Describes each statement twice, as a typed request and as SQL text, and checks that LookupCache
// derives the same Shape from both. Insert texts come from the dialect, update texts are assembled
// in the test, delete texts come from DeleteOf, and selections are literals paired with a
// LookupOf. ExpectSameShape compares them and prints the SQL on a mismatch.
struct Case {
  const char* table;
  std::vector<std::string> columns;
  const char* key;
};

// The rows include mixed-case names, empty keys and, for ICON, an empty column list.
const Case kInserts[] = {
    {"UNIT", {"UNITCODE", "UNITDESCRIPTION"}, ""},
    {"PROPERTY", {"PROPERTYNAME", "DATATYPE"}, "PROPERTYID"},
    {"PropertyEnum", {"PropertyId", "Value"}, ""},
    {"CATALOGNODE", {"CATALOGID", "GROUPID", "PARENTID"}, "NODEID"},
    {"ICON", {}, "ICONID"},
    {"PRODUCT", {"PARTNUMBER", "VERSION"}, "PRODUCTID"},
    {"CATALOGPRODUCTPRICE", {"PRODUCTID", "PRICE"}, ""},
};

void ExpectSameShape(const LookupCache::Shape& typed, const LookupCache::Shape& text, const std::string& sql) {
  EXPECT_EQ(typed.kind, text.kind) << sql;
  EXPECT_EQ(typed.written, text.written) << sql;
  EXPECT_EQ(typed.columns, text.columns) << sql;
  EXPECT_EQ(typed.tables, text.tables) << sql;
}

TEST(WriteRequest, AnInsertHasTheShapeOfItsText) {
  for (DialectKind kind : {DialectKind::Sqlite, DialectKind::PostgreSql}) {
    auto dialect = MakeDialect(kind);
    for (const Case& c : kInserts) {
      const std::string sql = dialect->InsertReturningIdentity(c.table, c.columns, c.key);
      // The request does not depend on the dialect, so the texts of both dialects must yield the
      // same shape. It points at the columns of c, which outlives it.
      const WriteRequest request{WriteRequest::Kind::Insert, c.table, &c.columns, c.key};
      ExpectSameShape(LookupCache::ShapeOfWrite(request), LookupCache::ShapeOfText(sql), sql);
    }
  }
}

TEST(WriteRequest, AnUpdateHasTheShapeOfItsText) {
  const Case updates[] = {
      {"PRODUCT", {"PROPERTYGROUPID"}, "PRODUCTID"},
      {"CatalogNode", {"NAME", "SEQUENCE"}, "NODEID"},
      {"PROPERTY", {"DATATYPE"}, ""},
  };
  for (const Case& c : updates) {
    std::string sql = std::string("UPDATE ") + c.table + " SET ";
    // The CatalogNode row becomes UPDATE CatalogNode SET NAME = ?, SEQUENCE = ? WHERE NODEID = ?.
    for (std::size_t i = 0; i < c.columns.size(); ++i) sql += (i ? ", " : "") + c.columns[i] + " = ?";
    sql += std::string(" WHERE ") + (*c.key ? c.key : "PROPERTYNAME") + " = ?";
    // An update passes null where an insert passes its columns. For the row with an empty key the
    // text filters by PROPERTYNAME while the request names no key, and the shapes must still
    // agree.
    const WriteRequest request{WriteRequest::Kind::Update, c.table, nullptr, c.key};
    ExpectSameShape(LookupCache::ShapeOfWrite(request), LookupCache::ShapeOfText(sql), sql);
  }
}

TEST(WriteRequest, ADeleteAndASelectionHaveTheShapesOfTheirTexts) {
  const DeleteOf product("PRODUCT", {"PRODUCTID"});
  const DeleteOf placement("PRODUCTSBYCATEGORY", {"PRODUCTID", "CATEGORYID"});
  for (const DeleteOf* deletion : {&product, &placement})
    ExpectSameShape(LookupCache::ShapeOfWrite(deletion->request()), LookupCache::ShapeOfText(deletion->sql()),
                    deletion->sql());
  const LookupOf productOfVersion({"PRODUCT"}, {"PRODUCTID", "VERSION"});
  const LookupOf firstIcon({"ICON"}, {}, {"ICONID"});
  const LookupOf catalogName({"CATALOG"}, {"CATALOGID"}, {"CATALOGNAME"});
  // ORDER BY and LIMIT have no counterpart in the LookupOf arguments, so they must not change the
  // shape, nor may the missing blanks in PRODUCTID=?.
  const std::pair<const char*, const LookupOf*> selections[] = {
      {"SELECT * FROM PRODUCT WHERE PRODUCTID=? AND VERSION = ? ORDER BY PRODUCTID", &productOfVersion},
      {"SELECT ICONID FROM ICON ORDER BY ICONID LIMIT 1", &firstIcon},
      {"SELECT CATALOGNAME FROM CATALOG WHERE CATALOGID=?", &catalogName},
  };
  for (const auto& [sql, lookup] : selections)
    ExpectSameShape(LookupCache::ShapeOfWrite(lookup->request()), LookupCache::ShapeOfText(sql), sql);
}

}  // namespace
}  // namespace zorvan::db
