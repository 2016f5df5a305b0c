// The look-up cache inside a connection: which statements it may answer, and
// that a kept answer never outlives a write that could change it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/LookupCache.h"
#include "support/Backends.h"

namespace zorvan::db {
namespace {

struct ReadCase {
  const char* sql;
  std::vector<std::string> tables;  // empty: never kept
};

TEST(LookupCacheShape, KeepsOnlySelectionsFromTheKeptTables) {
  const ReadCase cases[] = {
      {"SELECT UNITCODE FROM UNIT WHERE UNITCODE=? LIMIT 1", {"UNIT"}},
      {"SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERNAME = ?", {"MANUFACTURER"}},
      {"select categoryid from catalognode indexed by IDX_CATALOGNODE_1 where catalogid = ?", {"CATALOGNODE"}},
      {"SELECT TOP 1 CATEGORYID FROM CATALOGNODE WITH (index (IDX_CATALOGNODE_1)) WHERE CATALOGID=?",
       {"CATALOGNODE"}},
      {"SELECT P.PROPERTYID FROM PROPERTY P, PROPSBYPROPGROUP G WHERE G.PROPERTYID = P.PROPERTYID",
       {"PROPERTY", "PROPSBYPROPGROUP"}},
      {"SELECT A FROM PROPERTY JOIN PROPERTYGROUP ON 1=1", {"PROPERTY", "PROPERTYGROUP"}},
      // A table that grows with the catalog anywhere in the statement.
      {"SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?", {}},
      {"SELECT CATALOGNODE.CATALOGID FROM CATALOGNODE,PRODUCTSBYCATEGORY WHERE 1=1", {}},
      {"SELECT X FROM UNIT WHERE EXISTS (SELECT 1 FROM PRODUCT WHERE PRODUCT.UNITCODE = UNIT.UNITCODE)", {}},
      {"SELECT X FROM UNIT JOIN PRODUCT ON 1=1", {}},
      // What cannot be named is never kept.
      {"SELECT * FROM (SELECT UNITCODE FROM UNIT) u", {}},
      {"SELECT name FROM pragma_table_info(?)", {}},
      {"SELECT 1", {}},
      {"SELECT X FROM \"UNIT\"", {}},
      {"INSERT INTO UNIT(UNITCODE,UNITDESCRIPTION) VALUES(?,?)", {}},
      {"WITH c AS (SELECT 1 FROM UNIT) SELECT * FROM c", {}},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(LookupCache::TablesRead(c.sql), c.tables) << c.sql;
}

TEST(LookupCacheShape, NamesTheTableAWriteChanges) {
  const std::pair<const char*, const char*> cases[] = {
      {"INSERT INTO UNIT(UNITCODE,UNITDESCRIPTION) VALUES(?,?)", "UNIT"},
      {"INSERT INTO MANUFACTURER (A) VALUES (?) RETURNING A", "MANUFACTURER"},
      {"update PROPERTY set X = ? WHERE PROPERTYID = ?", "PROPERTY"},
      {"DELETE FROM CATALOGNODE WHERE NODEID=?", "CATALOGNODE"},
      {"INSERT OR REPLACE INTO UNIT VALUES (?, ?)", ""},
      {"BEGIN IMMEDIATE", ""},
      {"SELECT 1 FROM UNIT", ""},
  };
  for (const auto& [sql, table] : cases) EXPECT_EQ(LookupCache::TableWritten(sql), table) << sql;
}

struct ColumnsCase {
  const char* sql;
  std::vector<std::string> columns;  // empty: a new row drops every answer
};

TEST(LookupCacheShape, KnowsTheColumnsALookUpMatchesAndAnInsertGives) {
  const ColumnsCase lookUps[] = {
      {"SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERNAME = ?", {"MANUFACTURERNAME"}},
      {"SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERID =? ORDER BY MANUFACTURERID", {"MANUFACTURERID"}},
      {"SELECT CATEGORYID FROM CATALOGNODE INDEXED BY IDX_CATALOGNODE_1  WHERE CATALOGID =? AND GROUPID=? LIMIT 1",
       {"CATALOGID", "GROUPID"}},
      {"SELECT TOP 1 NODEID FROM CATALOGNODE WHERE CATALOGNODE.CATALOGID = ? AND GROUPID = ?", {"CATALOGID", "GROUPID"}},
      // Anything but "column = ?" terms joined by AND.
      {"SELECT UNITCODE FROM UNIT WHERE UNITCODE = ? OR UNITCODE = ?", {}},
      {"SELECT UNITCODE FROM UNIT WHERE UNITCODE LIKE ?", {}},
      {"SELECT UNITCODE FROM UNIT WHERE UNITCODE = 'PK'", {}},
      {"SELECT UNITCODE FROM UNIT WHERE UNITCODE = ? AND ? = 1", {}},
      {"SELECT UNITCODE FROM UNIT WHERE UPPER(UNITCODE) = ?", {}},
      {"SELECT UNITCODE FROM UNIT", {}},
      {"SELECT COUNT(*) FROM UNIT WHERE UNITCODE = ?", {"UNITCODE"}},
      {"SELECT P.PROPERTYID FROM PROPERTY P, PROPSBYPROPGROUP G WHERE P.PROPERTYID = ?", {}},
      {"SELECT PROPERTYID FROM PROPSBYPROPGROUP WHERE PROPERTYGROUPID = ? AND PROPERTYID IN (SELECT PROPERTYID "
       "FROM PROPERTY WHERE PROPERTYNAME = ?)",
       {}},
  };
  for (const ColumnsCase& c : lookUps) EXPECT_EQ(LookupCache::LookedUpColumns(c.sql), c.columns) << c.sql;
  const ColumnsCase inserts[] = {
      {"INSERT INTO MANUFACTURER(MANUFACTURERID,MANUFACTURERNAME) VALUES(?,?)", {"MANUFACTURERID", "MANUFACTURERNAME"}},
      {"INSERT INTO PROPERTY (PROPERTYNAME, DATATYPE) VALUES (?, ?) RETURNING PROPERTYID", {"PROPERTYNAME", "DATATYPE"}},
      {"INSERT INTO UNIT VALUES (?, ?)", {}},
      {"INSERT INTO UNIT (UNITCODE, UNITDESCRIPTION) VALUES (?, 'x')", {}},
      {"INSERT INTO UNIT (UNITCODE) VALUES (?), (?)", {}},
      {"INSERT INTO UNIT (UNITCODE) SELECT UNITCODE FROM UNIT WHERE UNITCODE = ?", {}},
      {"UPDATE UNIT SET UNITCODE = ? WHERE UNITCODE = ?", {}},
  };
  for (const ColumnsCase& c : inserts) EXPECT_EQ(LookupCache::InsertedColumns(c.sql), c.columns) << c.sql;
}

// Against a real database on each backend: inside a transaction a repeated
// look-up is answered by the cache, and every kind of change is seen.
class LookupCacheOnDatabase : public testsupport::BackendTest {};

std::string UnitOf(Connection& connection, const std::string& code) {
  ResultSet rows = connection.Query("SELECT UNITDESCRIPTION FROM UNIT WHERE UNITCODE=?", {code});
  return rows.empty() ? "<none>" : AsText(rows.rows.front().front());
}

TEST_P(LookupCacheOnDatabase, AnswersRepeatedLookUpsAndSeesEveryChange) {
  testsupport::ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE UNIT (UNITCODE VARCHAR(3) NOT NULL PRIMARY KEY, UNITDESCRIPTION VARCHAR(80))");
  connection->Execute(connection->Dialect().BeginTransaction());

  EXPECT_EQ(UnitOf(*connection, "PK"), "<none>");
  const auto cachedBefore = connection->Stats().cachedLookups;
  EXPECT_EQ(UnitOf(*connection, "PK"), "<none>");
  EXPECT_EQ(connection->Stats().cachedLookups, cachedBefore + 1);

  connection->Execute("INSERT INTO UNIT(UNITCODE,UNITDESCRIPTION) VALUES(?,?)", {std::string("PK"), std::string("a")});
  EXPECT_EQ(UnitOf(*connection, "PK"), "a");
  connection->Execute("UPDATE UNIT SET UNITDESCRIPTION = ? WHERE UNITCODE = ?", {std::string("b"), std::string("PK")});
  EXPECT_EQ(UnitOf(*connection, "PK"), "b");
  // A refused write drops what was kept, whatever the refusal left behind.
  EXPECT_THROW(connection->Execute("INSERT INTO UNIT(UNITCODE,UNITDESCRIPTION) VALUES(?,?)",
                                   {std::string("PK"), std::string("c")}),
               DbError);
  EXPECT_EQ(UnitOf(*connection, "PK"), "b");
  connection->Execute("DELETE FROM UNIT WHERE UNITCODE = ?", {std::string("PK")});
  EXPECT_EQ(UnitOf(*connection, "PK"), "<none>");

  connection->Execute(connection->Dialect().RollbackTransaction());
  // Outside a transaction nothing is kept: another connection may write.
  const auto cachedOutside = connection->Stats().cachedLookups;
  UnitOf(*connection, "PK");
  auto other = database.Connect();
  other->Execute("INSERT INTO UNIT(UNITCODE,UNITDESCRIPTION) VALUES(?,?)", {std::string("PK"), std::string("d")});
  EXPECT_EQ(UnitOf(*connection, "PK"), "d");
  EXPECT_EQ(connection->Stats().cachedLookups, cachedOutside);
}

// A new row drops the kept answers it might change (its own key, in any case
// or with trailing blanks, and whatever is outside ASCII) and keeps the rest.
TEST_P(LookupCacheOnDatabase, ANewRowKeepsTheAnswersItCannotChange) {
  testsupport::ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE UNIT (UNITCODE VARCHAR(8) NOT NULL PRIMARY KEY, UNITDESCRIPTION VARCHAR(80))");
  connection->Execute(connection->Dialect().BeginTransaction());
  connection->Execute("INSERT INTO UNIT(UNITCODE,UNITDESCRIPTION) VALUES(?,?)", {std::string("KG"), std::string("k")});
  const std::vector<std::string> codes{"PK", "pk", "PK ", "KG", "\xC3\x84", "ST"};
  for (const std::string& code : codes) UnitOf(*connection, code);

  connection->Execute("INSERT INTO UNIT(UNITCODE,UNITDESCRIPTION) VALUES(?,?)", {std::string("PK"), std::string("a")});
  struct Case {
    std::string code;
    std::string description;
    bool kept;
  };
  const Case cases[] = {
      {"PK", "a", false}, {"pk", "<none>", false}, {"PK ", "", false},
      {"KG", "k", true},  {"\xC3\x84", "<none>", false}, {"ST", "<none>", true},
  };
  for (const Case& c : cases) {
    const auto cached = connection->Stats().cachedLookups;
    const std::string description = UnitOf(*connection, c.code);
    // How a database compares trailing blanks is its own: only the kept
    // answers' descriptions are checked for that code.
    if (c.code != "PK ") {
      EXPECT_EQ(description, c.description) << c.code;
    }
    EXPECT_EQ(connection->Stats().cachedLookups, cached + (c.kept ? 1 : 0)) << c.code;
  }
  connection->Execute(connection->Dialect().RollbackTransaction());
}

TEST_P(LookupCacheOnDatabase, TurnedOffSendsEveryLookUp) {
  testsupport::ScratchDatabase database(GetParam());
  OpenOptions options;
  options.optimize = false;
  auto connection = OpenConnection(database.connectionString(), options);
  connection->Execute("CREATE TABLE UNIT (UNITCODE VARCHAR(3) NOT NULL PRIMARY KEY, UNITDESCRIPTION VARCHAR(80))");
  connection->Execute(connection->Dialect().BeginTransaction());
  const auto statements = connection->Stats().statements;
  UnitOf(*connection, "PK");
  UnitOf(*connection, "PK");
  EXPECT_EQ(connection->Stats().statements, statements + 2);
  EXPECT_EQ(connection->Stats().cachedLookups, 0u);
  connection->Execute(connection->Dialect().RollbackTransaction());
}

// The rowid of an insert is answered the same with and without the RETURNING
// clause sent; a table whose key is not its rowid keeps the clause.
TEST(SqliteInsertIdentity, AnswersTheNewRowsKeyEitherWay) {
  for (bool optimize : {true, false}) {
    testsupport::ScratchDatabase database(testsupport::TestBackend::Sqlite);
    OpenOptions options;
    options.optimize = optimize;
    auto connection = OpenConnection(database.connectionString(), options);
    connection->Execute("CREATE TABLE ICON (ICONID INTEGER PRIMARY KEY, ICONFILENAME NVARCHAR(260))");
    connection->Execute("CREATE TABLE NAMED (NAME NVARCHAR(10) PRIMARY KEY, N INTEGER)");
    connection->Execute("INSERT INTO ICON (ICONID, ICONFILENAME) VALUES (41, 'x')");
    ResultSet first = connection->Query("INSERT INTO ICON (ICONFILENAME) VALUES (?) RETURNING ICONID", {std::string("a")});
    ASSERT_EQ(first.rows.size(), 1u);
    EXPECT_EQ(AsInteger(first.rows[0][0]), 42) << optimize;
    ASSERT_EQ(first.columns.size(), 1u);
    EXPECT_EQ(first.columns[0], "ICONID");
    ResultSet named = connection->Query("INSERT INTO NAMED (NAME, N) VALUES (?, ?) RETURNING N",
                                        {std::string("k"), std::int64_t{7}});
    ASSERT_EQ(named.rows.size(), 1u);
    EXPECT_EQ(AsInteger(named.rows[0][0]), 7) << optimize;
    EXPECT_THROW(connection->Query("INSERT INTO NAMED (NAME, N) VALUES (?, ?) RETURNING N",
                                   {std::string("k"), std::int64_t{8}}),
                 DbError);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, LookupCacheOnDatabase, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::db
