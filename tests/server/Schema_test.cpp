// The schema on both backends: every table and column is there, the widths
// read back equal the DDL's, identities are assigned, the index hint works,
// product dependents hold their product, and the creation is all or nothing.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/UploadLog.h"
#include "db/ColumnSizes.h"
#include "db/SqlLayer.h"
#include "server/Schema.h"
#include "server/schema/Ddl.h"
#include "server/schema/Tables.h"
#include "support/Backends.h"

namespace zorvan::testsupport {
namespace {

using server::ColumnType;
using server::DatabasePart;

// Gives every test a scratch database of its own with both schema parts already created, so rows
// inserted by one test are not seen by another.
class SchemaTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so it has to be
    // checked again here. Without this line the ScratchDatabase constructor would throw when no
    // PostgreSQL server is there.
    if (IsSkipped() || HasFatalFailure()) return;
    database_ = std::make_unique<ScratchDatabase>(GetParam());
    connection_ = database_->Connect();
    server::CreateSchema(*connection_, DatabasePart::Catalog);
    server::CreateSchema(*connection_, DatabasePart::Common);
  }

  // Declared before the connection because members are destroyed in reverse order: the connection
  // goes first, and then the database is dropped or its folder deleted.
  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<db::Connection> connection_;
};

TEST_P(SchemaTest, EveryTableAnswersWithItsColumns) {
  for (const auto& table : server::AllTables()) {
    std::string sql = "SELECT ";
    // Naming each column, where a star would take whatever is there, makes the query itself fail
    // when a table lacks one of its defined columns. The empty result also shows that creating the
    // schema inserts no rows.
    for (std::size_t i = 0; i < table.columns.size(); ++i) sql += (i ? ", " : "") + table.columns[i].name;
    const auto rows = connection_->Query(sql + " FROM " + table.name);
    EXPECT_EQ(rows.columns.size(), table.columns.size()) << table.name;
    EXPECT_TRUE(rows.empty()) << table.name;
  }
  EXPECT_TRUE(server::SchemaPresent(*connection_, DatabasePart::Catalog));
  EXPECT_TRUE(server::SchemaPresent(*connection_, DatabasePart::Common));
}

TEST_P(SchemaTest, WidthsReadBackEqualTheDdl) {
  MessageTable messages(Language::English);
  UploadLog log(messages);
  db::ColumnSizes sizes;
  // All tables are read into the same sizes object, so the comparison below covers the whole
  // schema at once and also catches an entry that should not be there.
  for (const auto& table : server::AllTables()) {
    ASSERT_EQ(db::ReadTableColumns(table.name, *connection_, sizes, log), S_OK) << table.name;
  }
  std::map<std::string, int> expected;
  for (const auto& table : server::AllTables()) {
    for (const auto& column : table.columns) {
      if (column.type == ColumnType::Text) expected[table.name + "." + column.name] = column.width;
    }
  }
  // Exactly the bounded text columns, with their DDL widths: identities,
  // numbers and unlimited texts give no entry.
  EXPECT_EQ(sizes.Entries(), expected);
  EXPECT_EQ(sizes.ColumnWidth("PRODUCT.PARTNUMBER"), 32);
  EXPECT_EQ(sizes.ColumnWidth("CATALOGNODE.GROUPID"), 50);
  // PRODUCTID is an identity and has no entry; asking for its width gives 0.
  EXPECT_EQ(sizes.ColumnWidth("PRODUCT.PRODUCTID"), 0);
}

TEST_P(SchemaTest, IdentitiesAreAssignedAndMatchTheSqlLayer) {
  // Rows stay in the database from one table to the next. The product lookup below relies on this:
  // PRODUCT has to come before CATALOGPRODUCTPRICE in AllTables(), or there would be no product id
  // to refer to.
  for (const auto& table : server::AllTables()) {
    const std::string identity = table.IdentityColumn();
    // The SQL layer names identity columns separately from the table definitions, so the two are
    // compared for every table. Both must be empty for a table without an identity, which is then
    // left out of the inserts.
    EXPECT_EQ(std::string(db::IdentityColumnOf(table.name)), identity) << table.name;
    if (identity.empty()) continue;
    // Starting from 0 requires the first id to be positive, and the second row's id must then be
    // greater than the first's.
    std::int64_t previous = 0;
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> columns;
      db::Params values;
      for (const auto& column : table.columns) {
        // Only columns that must be given a value are named: required texts get "x", and required
        // integers without a default get the newest product id. Integer columns with a default are
        // left out, so the database has to fill them in.
        if (column.type == ColumnType::Text && column.notNull) {
          columns.push_back(column.name);
          values.emplace_back(std::string("x"));
        }
        if (column.type == ColumnType::Integer && column.notNull && column.defaultValue.empty()) {
          columns.push_back(column.name);
          // CATALOGPRODUCTPRICE needs a product to hang on.
          values.emplace_back(std::int64_t{db::LookupNumber("SELECT MAX(PRODUCTID) FROM PRODUCT", connection_.get())});
        }
      }
      if (columns.empty()) {
        // A row of defaults: name one nullable column.
        for (const auto& column : table.columns) {
          if (column.type != ColumnType::Identity) {
            columns.push_back(column.name);
            // A default-constructed value is NULL, bound to the one column named.
            values.emplace_back();
            break;
          }
        }
      }
      const auto rows = connection_->Query(connection_->Dialect().InsertReturningIdentity(table.name, columns, identity), values);
      ASSERT_FALSE(rows.empty()) << table.name;
      const auto id = db::AsInteger(rows.rows.front().front(), -1);
      EXPECT_GT(id, previous) << table.name;
      previous = id;
    }
  }
}

TEST_P(SchemaTest, NodeLookupWithTheIndexHintRuns) {
  // The group id contains a quote to show that it travels as a bound parameter, both in the insert
  // and in the lookup. Pasted into the SQL text it would end the literal early.
  connection_->Execute("INSERT INTO CATALOGNODE (CATALOGID, GROUPID, CATEGORYID) VALUES (?, ?, ?)",
                       {std::int64_t{4}, std::string("G'1"), std::int64_t{9}});
  // The dialect writes the table reference together with its index hint. The hinted index covers
  // CATALOGID and GROUPID, the same two columns the condition compares.
  const std::string sql = "SELECT CATEGORYID FROM " + connection_->Dialect().TableWithIndex("CATALOGNODE", "IDX_CATALOGNODE_1") +
                          "  WHERE CATALOGID = ? AND GROUPID = ?";
  EXPECT_EQ(db::LookupNumber(sql, connection_.get(), {std::int64_t{4}, std::string("G'1")}), 9);
}

TEST_P(SchemaTest, ProductWithDependentsCannotBeDeleted) {
  // Inserts a product with just a part number and returns its new id, taken from the single value
  // that the insert statement gives back.
  const auto insertProduct = [&](const char* part) {
    const auto rows = connection_->Query(
        connection_->Dialect().InsertReturningIdentity("PRODUCT", {"PARTNUMBER"}, "PRODUCTID"), {std::string(part)});
    return db::AsInteger(rows.rows.at(0).at(0));
  };
  struct Dependent {
    const char* insert;
    // How many product ids the statement takes as parameters: one for the product held, or two for
    // a pair of alternatives.
    int values;
  };
  const Dependent dependents[] = {
      {"INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICE) VALUES (?, 1.5)", 1},
      {"INSERT INTO PRODUCTPROPVALUE (PRODUCTID, PROPERTYID, VALUE) VALUES (?, 1, 'v')", 1},
      {"INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) VALUES (?, 1, 1)", 1},
      {"INSERT INTO ALTERNATIVEPRODUCTS (ORIGINALPRODUCT, ALTERNATIVEPRODUCT) VALUES (?, ?)", 2},
  };
  for (const auto& dependent : dependents) {
    // Each dependent gets a new pair of products, so the refusal can only come from the row
    // inserted in this round and not from an earlier one.
    const auto held = insertProduct("HELD");
    const auto other = insertProduct("OTHER");
    db::Params params{held};
    // With {other, held} the held product stands in ALTERNATIVEPRODUCT, so this round tests the
    // foreign key on that column and not the one on ORIGINALPRODUCT.
    if (dependent.values == 2) params = {other, held};  // held is the alternative of another product
    connection_->Execute(dependent.insert, params);
    EXPECT_THROW(connection_->Execute("DELETE FROM PRODUCT WHERE PRODUCTID = ?", {held}), db::DbError)
        << dependent.insert;
    // The refused delete must also have left the row in place: the lookup finds the same id again.
    EXPECT_EQ(db::LookupNumber("SELECT PRODUCTID FROM PRODUCT WHERE PRODUCTID = ?", connection_.get(), {held}), held);
  }
  // A product without dependents goes; a dependent naming no product is refused.
  const auto free = insertProduct("FREE");
  // Execute returns the number of rows affected, so 1 shows that the product was really deleted.
  // Its id then names no product, which the next insert uses to meet the foreign key from the
  // other side.
  EXPECT_EQ(connection_->Execute("DELETE FROM PRODUCT WHERE PRODUCTID = ?", {free}), 1);
  EXPECT_THROW(connection_->Execute("INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID) VALUES (?)", {free}), db::DbError);
}

TEST_P(SchemaTest, CreationIsAllOrNothing) {
  // The fixture's database already holds the full schema, so the part-way failure needs an empty
  // one.
  ScratchDatabase fresh(GetParam());
  auto connection = fresh.Connect();
  // A table in the way makes the creation fail part-way: nothing of it stays.
  connection->Execute("CREATE TABLE CATALOGNODE (X INTEGER)");
  EXPECT_THROW(server::CreateSchema(*connection, DatabasePart::Catalog), db::DbError);
  // The blocking CATALOGNODE table is still there, but one table of that name does not make the
  // schema present. The query below then checks that CATALOG was not left behind either.
  EXPECT_FALSE(server::SchemaPresent(*connection, DatabasePart::Catalog));
  EXPECT_THROW(connection->Query("SELECT COUNT(*) FROM CATALOG"), db::DbError);
  // The second creation on a complete schema fails and leaves it whole.
  EXPECT_THROW(server::CreateSchema(*connection_, DatabasePart::Catalog), db::DbError);
  // The failed second run must undo only its own work and not remove the tables that were there
  // before it.
  EXPECT_TRUE(server::SchemaPresent(*connection_, DatabasePart::Catalog));
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaTest, AllBackends(), BackendParamName);

// The SQL Server DDL cannot run here; its text is checked.
TEST(SqlServerDdl, UsesSqlServerTypesAndKeys) {
  // SchemaScript returns the DDL as text and needs no connection, so this is a plain test that
  // runs once and without any server.
  const std::string catalog = server::SchemaScript(db::DialectKind::SqlServer, DatabasePart::Catalog);
  const std::string common = server::SchemaScript(db::DialectKind::SqlServer, DatabasePart::Common);
  for (const char* piece : {"CREATE TABLE PRODUCT (\n  PRODUCTID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,",
                            "PARTNUMBER NVARCHAR(32)", "USERDEFINEDEXTENSION NVARCHAR(MAX)", "MINORDERQTY FLOAT",
                            "DISABLED INT DEFAULT 0 NOT NULL",
                            "CONSTRAINT FK_CATALOGPRODUCTPRICE_PRODUCTID FOREIGN KEY (PRODUCTID) REFERENCES PRODUCT (PRODUCTID)",
                            "CREATE INDEX IDX_CATALOGNODE_1 ON CATALOGNODE (CATALOGID, GROUPID);"}) {
    EXPECT_NE(catalog.find(piece), std::string::npos) << piece;
  }
  EXPECT_NE(common.find("BUSINESSPARTNERID INT IDENTITY(1,1) NOT NULL PRIMARY KEY"), std::string::npos);
  EXPECT_NE(common.find("CONSTRAINT PK_CURRENCY PRIMARY KEY (CURRENCYCODE)"), std::string::npos);
  for (const auto& script : {catalog, common}) {
    // Without CASCADE, deleting a product that still has dependents is refused and does not
    // silently take them along.
    EXPECT_EQ(script.find("CASCADE"), std::string::npos);
    EXPECT_EQ(script.find('"'), std::string::npos);  // unquoted names only
    // The search is case-sensitive: NVARCHAR( in capitals passes, and only a lower-case spelling
    // is caught.
    EXPECT_EQ(script.find("varchar("), std::string::npos);
  }
  // The two parts must stay separate. The common script may not contain PRODUCT even inside a
  // longer name, while the catalog script is searched for "BUSINESSPARTNER (" with its
  // parenthesis, so a column called BUSINESSPARTNERID would not count.
  EXPECT_EQ(common.find("PRODUCT"), std::string::npos);
  EXPECT_EQ(catalog.find("BUSINESSPARTNER ("), std::string::npos);
}

TEST(SchemaTypes, TextTypesPerDialect) {
  // The same 40-character column is NVARCHAR(40) on SQLite and SQL Server, but VARCHAR(40) on
  // PostgreSQL, which has no NVARCHAR type.
  const server::ColumnDef text{"NAME", ColumnType::Text, 40, false, {}, {}};
  EXPECT_EQ(server::ColumnTypeText(db::DialectKind::Sqlite, text), "NVARCHAR(40)");
  EXPECT_EQ(server::ColumnTypeText(db::DialectKind::PostgreSql, text), "VARCHAR(40)");
  EXPECT_EQ(server::ColumnTypeText(db::DialectKind::SqlServer, text), "NVARCHAR(40)");
}

}  // namespace
}  // namespace zorvan::testsupport
