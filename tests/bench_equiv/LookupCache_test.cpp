// The look-up cache inside a connection: which statements it may answer, and
// that a kept answer never outlives a write that could change it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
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

// A snapshot of a table answers a look-up only with "no row", and only when
// no row read or inserted since can match the looked-up values in any
// collation.
TEST(LookupCacheSnapshot, AnswersNoRowOnlyWhereNoRowCanMatch) {
  const std::string byName = "SELECT MANUFACTURERID FROM MANUFACTURER WHERE MANUFACTURERNAME = ?";
  const std::string insert = "INSERT INTO MANUFACTURER(MANUFACTURERID,MANUFACTURERNAME) VALUES(?,?)";
  auto shapeOf = [](const std::string& sql, std::uint64_t number) {
    LookupCache::Shape shape = LookupCache::ShapeOfText(sql);
    shape.statementNumber = number;
    return shape;
  };
  const LookupCache::Shape lookUp = shapeOf(byName, 1);
  const LookupCache::Shape write = shapeOf(insert, 2);
  ResultSet read;
  read.columns = {"manufacturerid", "manufacturername"};
  read.rows = {{Value("A1"), Value("Acme")}, {Value("B1"), Value("Bolt  ")}, {Value("N1"), Value()}};
  ResultSet answered;
  answered.columns = {"manufacturerid"};

  struct Case {
    const char* name;
    bool answered;  // with "no row"
  };
  const Case cases[] = {
      {"Zeta", true}, {"Acme", false}, {"ACME", false}, {"Acme ", false},        {"Bolt", false},
      {"bolt", false}, {"Bol", true},  {"Nobody", true}, {"\xC3\x9C""bel", false},
  };
  for (const Case& c : cases) {
    LookupCache cache;
    ASSERT_EQ(LookupCache::SnapshotTable(lookUp), "MANUFACTURER");
    // Not before the database has answered the text once.
    cache.StoreSnapshot("MANUFACTURER", read, true);
    EXPECT_EQ(cache.FindInSnapshot(lookUp, {Value(c.name)}), nullptr) << c.name;
    cache.Store(lookUp, byName, {Value("first")}, 1, answered);
    const ResultSet* none = cache.FindInSnapshot(lookUp, {Value(c.name)});
    EXPECT_EQ(none != nullptr, c.answered) << c.name;
    if (none != nullptr) {
      EXPECT_TRUE(none->rows.empty());
      EXPECT_EQ(none->columns, answered.columns);
    }
    // A row inserted since counts as one read; a NULL matches nothing.
    cache.AfterStatement(write, {Value("Z1"), Value("zeta")});
    EXPECT_EQ(cache.FindInSnapshot(lookUp, {Value("Zeta")}), nullptr);
    EXPECT_NE(cache.FindInSnapshot(lookUp, {Value("Omega")}), nullptr);
    EXPECT_NE(cache.FindInSnapshot(lookUp, {Value()}), nullptr);
  }

  // A row outside ASCII may equal any text in some collation: with one in
  // the table, every look-up goes to the database.
  {
    LookupCache cache;
    ResultSet withUmlaut = read;
    withUmlaut.rows.push_back({Value("U1"), Value("\xC3\x9C""bel")});
    cache.Store(lookUp, byName, {Value("first")}, 1, answered);
    cache.StoreSnapshot("MANUFACTURER", withUmlaut, true);
    EXPECT_EQ(cache.FindInSnapshot(lookUp, {Value("Zeta")}), nullptr);
  }

  // What leaves the table unknown drops the snapshot; a table too large for
  // one keeps none; without a snapshot nothing is answered.
  const std::pair<const char*, std::function<void(LookupCache&)>> drops[] = {
      {"an update", [&](LookupCache& cache) {
         cache.AfterStatement(shapeOf("UPDATE MANUFACTURER SET MANUFACTURERNAME = ?", 3), {Value("x")});
       }},
      {"a delete", [&](LookupCache& cache) {
         cache.AfterStatement(shapeOf("DELETE FROM MANUFACTURER WHERE MANUFACTURERID = ?", 4), {Value("A1")});
       }},
      {"an insert without columns", [&](LookupCache& cache) {
         cache.AfterStatement(shapeOf("INSERT INTO MANUFACTURER SELECT * FROM MANUFACTURER", 5), {});
       }},
      {"another statement", [&](LookupCache& cache) { cache.AfterStatement(shapeOf("SAVEPOINT a", 6), {}); }},
      {"a clear", [&](LookupCache& cache) { cache.Clear(); }},
      {"a table too large", [&](LookupCache& cache) { cache.StoreSnapshot("MANUFACTURER", read, false); }},
  };
  for (const auto& [name, drop] : drops) {
    LookupCache cache;
    cache.Store(lookUp, byName, {Value("first")}, 1, answered);
    cache.StoreSnapshot("MANUFACTURER", read, true);
    ASSERT_NE(cache.FindInSnapshot(lookUp, {Value("Zeta")}), nullptr) << name;
    drop(cache);
    EXPECT_EQ(cache.FindInSnapshot(lookUp, {Value("Zeta")}), nullptr) << name;
  }
  // Look-ups the snapshot cannot judge: more than one table, or not "column = ?".
  EXPECT_EQ(LookupCache::SnapshotTable(shapeOf(
                "SELECT P.PROPERTYID FROM PROPERTY P, PROPSBYPROPGROUP G WHERE G.PROPERTYID = P.PROPERTYID", 7)),
            "");
  EXPECT_EQ(LookupCache::SnapshotTable(shapeOf("SELECT UNITCODE FROM UNIT WHERE UNITCODE LIKE ?", 8)), "");
}

// A table's snapshot is read a few times at most in one connection.
TEST(LookupCacheSnapshot, IsReadAgainOnlyAFewTimes) {
  LookupCache cache;
  ResultSet none;
  for (int i = 0; i < LookupCache::kSnapshotReads; ++i) {
    ASSERT_TRUE(cache.WantsSnapshot("UNIT"));
    cache.StoreSnapshot("UNIT", none, true);
    EXPECT_FALSE(cache.WantsSnapshot("UNIT"));
    cache.Clear();
  }
  EXPECT_FALSE(cache.WantsSnapshot("UNIT"));
  EXPECT_TRUE(cache.WantsSnapshot("MANUFACTURER"));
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

// Over PostgreSQL, where look-ups that find nothing are answered from a
// snapshot of the table: every answer is the one a connection without the
// cache gives, in the default collation and in a case-insensitive one, and
// new names cost no statement.
TEST(LookupCacheSnapshotOnPostgres, AnswersEveryLookUpAsAConnectionWithoutTheCache) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  testsupport::ScratchDatabase database(testsupport::TestBackend::Postgres);
  auto setup = database.Connect();
  std::vector<std::string> collations{""};
  try {
    setup->Execute("CREATE COLLATION zorvan_ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false)");
    collations.push_back(" COLLATE zorvan_ci");
  } catch (const DbError&) {
    // A server without ICU: the default collation alone.
  }
  const std::string byName = "SELECT MANUFACTURERID FROM MANUFACTURER WHERE MANUFACTURERNAME = ?";
  const std::string insert = "INSERT INTO MANUFACTURER(MANUFACTURERID,MANUFACTURERNAME) VALUES(?,?)";
  for (const std::string& collation : collations) {
    SCOPED_TRACE(collation);
    setup->Execute("DROP TABLE IF EXISTS MANUFACTURER");
    setup->Execute("CREATE TABLE MANUFACTURER (MANUFACTURERID VARCHAR(50) PRIMARY KEY, MANUFACTURERNAME VARCHAR(50)" +
                   collation + ")");
    setup->Execute(insert, {Value("A1"), Value("Acme")});
    setup->Execute(insert, {Value("B1"), Value("Bolt  ")});
    auto load = [&](bool optimize, std::uint64_t& statements) {
      OpenOptions options;
      options.optimize = optimize;
      auto connection = OpenConnection(database.connectionString(), options);
      connection->Execute(connection->Dialect().BeginTransaction());
      const std::uint64_t before = connection->Stats().statements;
      std::vector<std::string> answers;
      auto ask = [&](const char* name) {
        const ResultSet rows = connection->Query(byName, {Value(name)});
        answers.push_back(std::string(name) + "=" + (rows.empty() ? "-" : AsText(rows.rows.front().front())));
      };
      for (const char* name : {"Zeta", "acme", "ACME", "Acme", "Bolt", "bolt", "Nobody", "Zeta", "Omega"}) ask(name);
      connection->Execute(insert, {Value("Z1"), Value("zeta")});
      for (const char* name : {"Zeta", "ZETA", "zeta", "Omega", "Quark"}) ask(name);
      connection->Execute(insert, {Value("O1"), Value("Omega")});
      for (const char* name : {"OMEGA", "Omega", "Quark", "Nobody"}) ask(name);
      statements = connection->Stats().statements - before;
      connection->Execute(connection->Dialect().RollbackTransaction());
      return answers;
    };
    std::uint64_t plainStatements = 0, cachedStatements = 0;
    const std::vector<std::string> plain = load(false, plainStatements);
    EXPECT_EQ(load(true, cachedStatements), plain);
    EXPECT_LT(cachedStatements, plainStatements);
    if (!collation.empty()) {
      EXPECT_EQ(plain[2], "ACME=A1");
    }
  }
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
