// The SQL operations the writers use, on a real SQLite file and a real
// PostgreSQL database.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "DbTestSupport.h"

namespace zorvan::db {
namespace {

using dbtest::IdentityColumn;
using dbtest::TextColumn;
using testsupport::AllBackends;
using testsupport::BackendParamName;
using testsupport::BackendTest;
using testsupport::ScratchDatabase;

class SqlLayerTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    database_ = std::make_unique<ScratchDatabase>(GetParam());
    connection_ = database_->Connect();
    connection_->Execute("CREATE TABLE PRODUCT (" + IdentityColumn(GetParam(), "PRODUCTID") + ", " +
                         TextColumn(GetParam(), "PARTNUMBER", 32) + " NOT NULL, " +
                         TextColumn(GetParam(), "PRODUCTDESCRIPTION", 80) +
                         ", CATEGORYID INTEGER, STATUS INTEGER DEFAULT 7, PRICE DOUBLE PRECISION)");
    // A table without an identity column.
    connection_->Execute("CREATE TABLE PRODUCTSBYCATEGORY (PRODUCTID INTEGER NOT NULL, CATEGORYID INTEGER NOT NULL, " +
                         TextColumn(GetParam(), "NOTE", 20) + ")");
  }

  std::int64_t AddProduct(const std::string& partNumber, const Value& category = Value()) {
    auto recordset = OpenInsertRecordset(connection_.get(), "PRODUCT");
    SetFieldValue(*recordset, "PARTNUMBER", Value(partNumber));
    SetFieldValue(*recordset, "CATEGORYID", category);
    UpdateRecordset(*recordset);
    std::int64_t id = AsInteger(GetFieldValue(*recordset, "PRODUCTID"));
    CloseRecordset(*recordset);
    return id;
  }

  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<Connection> connection_;
};

TEST_P(SqlLayerTest, LookupNumberAnswersMinusOneForNoRowOrNullAndZeroForZero) {
  AddProduct("A-0", Value(std::int64_t{0}));
  AddProduct("A-NULL");
  AddProduct("A-5", Value(std::int64_t{5}));
  const std::string sql = "SELECT CATEGORYID FROM PRODUCT WHERE PARTNUMBER = ?";
  struct Case {
    const char* partNumber;
    std::int32_t expected;
  } cases[] = {{"A-0", 0}, {"A-NULL", -1}, {"A-5", 5}, {"missing", -1}};
  for (const Case& c : cases) EXPECT_EQ(LookupNumber(sql, connection_.get(), {Value(c.partNumber)}), c.expected) << c.partNumber;
}

TEST_P(SqlLayerTest, LookupNumberTakesTheThirtyTwoBitValue) {
  // 4294967295 is how -1 was spliced into statements as unsigned digits.
  AddProduct("BIG", Value(std::int64_t{0}));
  connection_->Execute("UPDATE PRODUCT SET PRICE = ? WHERE PARTNUMBER = ?", {Value(4294967295.0), Value("BIG")});
  EXPECT_EQ(LookupNumber("SELECT PRICE FROM PRODUCT WHERE PARTNUMBER = ?", connection_.get(), {Value("BIG")}), -1);
}

TEST_P(SqlLayerTest, LookupTextAnswersEmptyTextForNoRowOrNull) {
  AddProduct("T-1");
  connection_->Execute("UPDATE PRODUCT SET PRODUCTDESCRIPTION = ? WHERE PARTNUMBER = ?", {Value("Schraube"), Value("T-1")});
  AddProduct("T-NULL");
  const std::string sql = "SELECT PRODUCTDESCRIPTION FROM PRODUCT WHERE PARTNUMBER = ?";
  EXPECT_EQ(LookupText(sql, connection_.get(), {Value("T-1")}), "Schraube");
  EXPECT_EQ(LookupText(sql, connection_.get(), {Value("T-NULL")}), "");
  EXPECT_EQ(LookupText(sql, connection_.get(), {Value("missing")}), "");
}

TEST_P(SqlLayerTest, FailingStatementRaisesWithTheServersCodeAndTheStatement) {
  const std::string sql = "SELECT NODEID FROM NOSUCHTABLE WHERE GROUPID = ?";
  try {
    LookupNumber(sql, connection_.get(), {Value("secret-value")});
    FAIL() << "no failure raised";
  } catch (const DbError& error) {
    EXPECT_EQ(error.code(), E_FAIL);
    EXPECT_FALSE(error.sqlState().empty());
    std::string driverText = error.driverText();
    for (char& c : driverText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(driverText.find("nosuchtable"), std::string::npos) << error.driverText();
    EXPECT_EQ(error.sql(), sql);
    EXPECT_NE(std::string(error.what()).find(sql), std::string::npos);
    // Bound values are not part of the failure.
    EXPECT_EQ(std::string(error.what()).find("secret-value"), std::string::npos);
  }
  if (testsupport::IsPostgres(GetParam())) {
    try {
      ExecuteStatement(connection_.get(), sql, {Value("x")});
    } catch (const DbError& error) {
      EXPECT_EQ(error.sqlState(), "42P01");
    }
  }
  // The connection is still usable.
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCT", connection_.get()), 0);
}

TEST_P(SqlLayerTest, StatementThatFailedRunsOnceItsTableExists) {
  const std::string sql = "SELECT COUNT(*) FROM UNIT WHERE UNITCODE = ?";
  EXPECT_THROW(LookupNumber(sql, connection_.get(), {Value("PCE")}), DbError);
  connection_->Execute("CREATE TABLE UNIT (UNITCODE VARCHAR(3))");
  EXPECT_EQ(LookupNumber(sql, connection_.get(), {Value("PCE")}), 0);
}

TEST_P(SqlLayerTest, InsertRecordsetReadsBackTheNewIdentityAndKeepsDefaults) {
  std::int64_t first = AddProduct("P-1");
  std::int64_t second = AddProduct("P-2");
  EXPECT_GT(first, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(LookupNumber("SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?", connection_.get(), {Value("P-2")}),
            second);
  // A column not set keeps the table's default.
  EXPECT_EQ(LookupNumber("SELECT STATUS FROM PRODUCT WHERE PRODUCTID = ?", connection_.get(), {Value(first)}), 7);
}

TEST_P(SqlLayerTest, InsertRecordsetAnswersTheValuesSetAndRefusesUnknownColumns) {
  auto recordset = OpenInsertRecordset(connection_.get(), "PRODUCT");
  SetFieldValue(*recordset, "PARTNUMBER", Value("X-1"));
  SetFieldValue(*recordset, "PRICE", Value(2.5));
  EXPECT_EQ(AsText(GetFieldValue(*recordset, "PARTNUMBER")), "X-1");
  UpdateRecordset(*recordset);
  EXPECT_EQ(AsReal(GetFieldValue(*recordset, "price")), 2.5);
  EXPECT_GT(AsInteger(GetFieldValue(*recordset, "PRODUCTID")), 0);
  EXPECT_THROW(GetFieldValue(*recordset, "NOSUCHCOLUMN"), DbError);
  CloseRecordset(*recordset);
  EXPECT_THROW(GetFieldValue(*recordset, "PRODUCTID"), DbError);

  auto bad = OpenInsertRecordset(connection_.get(), "PRODUCT");
  SetFieldValue(*bad, "PARTNUMBER", Value("X-2"));
  SetFieldValue(*bad, "NOSUCHCOLUMN", Value("y"));
  EXPECT_THROW(UpdateRecordset(*bad), DbError);
  CancelUpdate(*bad);
  CloseRecordset(*bad);
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCT", connection_.get()), 1);
}

TEST_P(SqlLayerTest, CancelledNewRowIsNotWritten) {
  auto recordset = OpenInsertRecordset(connection_.get(), "PRODUCT");
  SetFieldValue(*recordset, "PARTNUMBER", Value("C-1"));
  CancelUpdate(*recordset);
  CloseRecordset(*recordset);
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCT", connection_.get()), 0);
}

TEST_P(SqlLayerTest, KeysetUpdateChangesOnlyTheSelectedRow) {
  std::int64_t first = AddProduct("K-1");
  std::int64_t second = AddProduct("K-2");
  auto recordset = OpenKeysetRecordset(connection_.get(), "SELECT * FROM PRODUCT WHERE PRODUCTID = ?", {Value(first)});
  ASSERT_FALSE(AtEnd(*recordset));
  EXPECT_EQ(AsText(GetFieldValue(*recordset, "PARTNUMBER")), "K-1");
  EXPECT_EQ(AsInteger(GetFieldValue(*recordset, 0)), first);
  SetFieldValue(*recordset, "PRODUCTDESCRIPTION", Value("changed"));
  SetFieldValue(*recordset, "CATEGORYID", Value(std::int64_t{12}));
  UpdateRecordset(*recordset);
  CloseRecordset(*recordset);

  const std::string sql = "SELECT PRODUCTDESCRIPTION FROM PRODUCT WHERE PRODUCTID = ?";
  EXPECT_EQ(LookupText(sql, connection_.get(), {Value(first)}), "changed");
  EXPECT_EQ(LookupText(sql, connection_.get(), {Value(second)}), "");
  EXPECT_EQ(LookupNumber("SELECT CATEGORYID FROM PRODUCT WHERE PRODUCTID = ?", connection_.get(), {Value(first)}), 12);
  EXPECT_EQ(LookupNumber("SELECT CATEGORYID FROM PRODUCT WHERE PRODUCTID = ?", connection_.get(), {Value(second)}), -1);
}

TEST_P(SqlLayerTest, DeleteRowsByKeyDeletesTheRowsOfThatKeyOnly) {
  for (const auto& [product, category] : {std::pair{1, 10}, {1, 11}, {2, 10}})
    connection_->Execute("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) VALUES (?, ?)",
                         {Value(std::int64_t{product}), Value(std::int64_t{category})});
  EXPECT_EQ(DeleteRowsByKey(connection_.get(), "PRODUCTSBYCATEGORY", "PRODUCTID", 1), 2);
  EXPECT_EQ(DeleteRowsByKey(connection_.get(), "PRODUCTSBYCATEGORY", "PRODUCTID", 3), 0);
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = 2", connection_.get()), 1);
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY", connection_.get()), 1);
  // Names become statement text: anything but a plain name is refused.
  EXPECT_THROW(DeleteRowsByKey(connection_.get(), "PRODUCTSBYCATEGORY", "PRODUCTID OR 1=1", 2), DbError);
  EXPECT_THROW(DeleteRowsByKey(connection_.get(), "PRODUCTSBYCATEGORY;", "PRODUCTID", 2), DbError);
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY", connection_.get()), 1);
}

TEST_P(SqlLayerTest, KeyedRecordsetWritesTheColumnsSetWithoutReadingTheRow) {
  const std::int64_t first = AddProduct("R-1", Value(std::int64_t{3}));
  const std::int64_t second = AddProduct("R-2", Value(std::int64_t{4}));
  auto recordset = OpenKeyedRecordset(connection_.get(), "PRODUCT", first);
  EXPECT_EQ(AsInteger(GetFieldValue(*recordset, "PRODUCTID")), first);
  SetFieldValue(*recordset, "PRODUCTDESCRIPTION", Value("keyed"));
  UpdateRecordset(*recordset);
  CloseRecordset(*recordset);
  const std::string description = "SELECT PRODUCTDESCRIPTION FROM PRODUCT WHERE PRODUCTID = ?";
  EXPECT_EQ(LookupText(description, connection_.get(), {Value(first)}), "keyed");
  EXPECT_EQ(LookupText(description, connection_.get(), {Value(second)}), "");
  // The columns not set keep their values.
  EXPECT_EQ(LookupNumber("SELECT CATEGORYID FROM PRODUCT WHERE PRODUCTID = ?", connection_.get(), {Value(first)}), 3);

  // A row that is not there is refused at the write; a table without an
  // identity has no such recordset.
  auto missing = OpenKeyedRecordset(connection_.get(), "PRODUCT", 999);
  SetFieldValue(*missing, "PRODUCTDESCRIPTION", Value("none"));
  EXPECT_THROW(UpdateRecordset(*missing), DbError);
  EXPECT_THROW(OpenKeyedRecordset(connection_.get(), "PRODUCTSBYCATEGORY", 1), DbError);
}

TEST_P(SqlLayerTest, EmptyKeysetSelectionIsAtItsEndAndTakesNoValues) {
  auto recordset = OpenKeysetRecordset(connection_.get(), "SELECT * FROM PRODUCT WHERE PRODUCTID = ?",
                                       {Value(std::int64_t{999})});
  EXPECT_TRUE(AtEnd(*recordset));
  EXPECT_THROW(SetFieldValue(*recordset, "PARTNUMBER", Value("x")), DbError);
  EXPECT_THROW(GetFieldValue(*recordset, "PARTNUMBER"), DbError);
  // A new row may still be added to it.
  AddNew(*recordset);
  SetFieldValue(*recordset, "PARTNUMBER", Value("N-1"));
  UpdateRecordset(*recordset);
  EXPECT_GT(AsInteger(GetFieldValue(*recordset, "PRODUCTID")), 0);
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCT", connection_.get()), 1);
}

TEST_P(SqlLayerTest, KeysetUpdateWithoutIdentityNeedsASelectionOfOneRow) {
  connection_->Execute("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) VALUES (1, 10)");
  connection_->Execute("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) VALUES (1, 11)");
  connection_->Execute("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) VALUES (2, 10)");
  auto one = OpenKeysetRecordset(connection_.get(),
                                 "SELECT * FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = ? AND CATEGORYID = ?",
                                 {Value(std::int64_t{1}), Value(std::int64_t{11})});
  SetFieldValue(*one, "NOTE", Value("moved"));
  UpdateRecordset(*one);
  EXPECT_EQ(LookupText("SELECT NOTE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = 1 AND CATEGORYID = 11", connection_.get()),
            "moved");
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY WHERE NOTE IS NOT NULL", connection_.get()), 1);

  auto many = OpenKeysetRecordset(connection_.get(), "SELECT * FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = ?",
                                  {Value(std::int64_t{1})});
  SetFieldValue(*many, "NOTE", Value("both"));
  EXPECT_THROW(UpdateRecordset(*many), DbError);
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY WHERE NOTE = 'both'", connection_.get()), 0);
}

TEST_P(SqlLayerTest, HostileTextIsStoredAsItIsAndNeverBecomesSql) {
  const std::string texts[] = {
      "O'Brien", "''", "x'); DROP TABLE PRODUCT; --", "a;b -- c /* d */", "Grüße € 𝄞 \"quoted\"", "",
  };
  for (const std::string& text : texts) {
    auto recordset = OpenInsertRecordset(connection_.get(), "PRODUCT");
    SetFieldValue(*recordset, "PARTNUMBER", Value(text));
    SetFieldValue(*recordset, "PRODUCTDESCRIPTION", Value(text));
    UpdateRecordset(*recordset);
    std::int64_t id = AsInteger(GetFieldValue(*recordset, "PRODUCTID"));
    CloseRecordset(*recordset);
    EXPECT_EQ(LookupText("SELECT PRODUCTDESCRIPTION FROM PRODUCT WHERE PRODUCTID = ?", connection_.get(), {Value(id)}),
              text);
    EXPECT_EQ(LookupNumber("SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?", connection_.get(), {Value(text)}), id);
  }
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCT", connection_.get()), 6);
}

TEST_P(SqlLayerTest, PreparedStatementsAreCachedByText) {
  const std::string sql = "SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?";
  LookupNumber(sql, connection_.get(), {Value("a")});
  std::uint64_t prepares = connection_->Stats().prepares;
  std::uint64_t statements = connection_->Stats().statements;
  for (int i = 0; i < 5; ++i) LookupNumber(sql, connection_.get(), {Value("b")});
  EXPECT_EQ(connection_->Stats().prepares, prepares);
  EXPECT_EQ(connection_->Stats().statements, statements + 5);
}

TEST_P(SqlLayerTest, WrongNumberOfValuesIsRefused) {
  EXPECT_THROW(LookupNumber("SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?", connection_.get()), DbError);
  EXPECT_THROW(LookupNumber("SELECT PRODUCTID FROM PRODUCT", connection_.get(), {Value("x")}), DbError);
}

// In an optimistic transaction the rows of the table wait; the typed
// statements that read or delete them must still see every one of them.
TEST_P(SqlLayerTest, TypedStatementsOfAnOptimisticRunSeeTheRowsThatWait) {
  OpenOptions options;
  options.optimistic = true;
  auto run = OpenConnection(database_->connectionString(), options);
  run->Execute(run->Dialect().BeginTransaction());
  static const InsertOf kPlacement("PRODUCTSBYCATEGORY", {"PRODUCTID", "CATEGORYID"});
  for (const auto& [product, category] : {std::pair{1, 10}, {1, 11}, {2, 10}})
    Write(run.get(), kPlacement, {Value(std::int64_t{product}), Value(std::int64_t{category})});
  static const DeleteOf kOnePlacement("PRODUCTSBYCATEGORY", {"PRODUCTID", "CATEGORYID"});
  EXPECT_EQ(Write(run.get(), kOnePlacement, {Value(std::int64_t{1}), Value(std::int64_t{10})}), 1);
  EXPECT_EQ(Write(run.get(), kOnePlacement, {Value(std::int64_t{3}), Value(std::int64_t{10})}), 0);

  auto product = OpenInsertRecordset(run.get(), "PRODUCT");
  SetFieldValue(*product, "PARTNUMBER", Value("T-1"));
  UpdateRecordset(*product);
  const std::int64_t id = AsInteger(GetFieldValue(*product, "PRODUCTID"));
  static const LookupOf kProductRow({"PRODUCT"}, {"PRODUCTID"});
  auto selected = OpenKeysetRecordset(run.get(), kProductRow, "SELECT * FROM PRODUCT WHERE PRODUCTID=?", {Value(id)});
  ASSERT_FALSE(AtEnd(*selected));
  EXPECT_EQ(AsText(GetFieldValue(*selected, "PARTNUMBER")), "T-1");
  SetFieldValue(*selected, "PRODUCTDESCRIPTION", Value("selected"));
  UpdateRecordset(*selected);
  EXPECT_FALSE(run->TransactionNeedsRedo());
  run->Execute(run->Dialect().CommitTransaction());

  const ResultSet placements =
      connection_->Query("SELECT PRODUCTID, CATEGORYID FROM PRODUCTSBYCATEGORY ORDER BY PRODUCTID, CATEGORYID");
  ASSERT_EQ(placements.rows.size(), 2u);
  EXPECT_EQ(AsInteger(placements.rows[0][0]), 1);
  EXPECT_EQ(AsInteger(placements.rows[0][1]), 11);
  EXPECT_EQ(AsInteger(placements.rows[1][0]), 2);
  EXPECT_EQ(AsInteger(placements.rows[1][1]), 10);
  EXPECT_EQ(LookupText("SELECT PRODUCTDESCRIPTION FROM PRODUCT WHERE PRODUCTID = ?", connection_.get(), {Value(id)}),
            "selected");
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlLayerTest, AllBackends(), BackendParamName);

TEST(SqlLayer, DoubleQuotesDoublesEverySingleQuote) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""}, {"O'Brien", "O''Brien"}, {"''", "''''"}, {"'", "''"}, {"no quotes", "no quotes"},
      {"Grüße 'x' €", "Grüße ''x'' €"}, {"\"double\"", "\"double\""},
  };
  for (const Case& c : cases) EXPECT_EQ(DoubleQuotes(c.text), c.expected) << c.text;
}

TEST(SqlLayer, AbsentConnectionRaisesInvalidPointer) {
  std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"ExecuteStatement", [] { ExecuteStatement(nullptr, "SELECT 1"); }},
      {"LookupNumber", [] { LookupNumber("SELECT 1", nullptr); }},
      {"LookupText", [] { LookupText("SELECT 1", nullptr); }},
      {"OpenKeysetRecordset", [] { OpenKeysetRecordset(nullptr, "SELECT * FROM PRODUCT WHERE PRODUCTID = 1"); }},
      {"OpenInsertRecordset", [] { OpenInsertRecordset(nullptr, "PRODUCT"); }},
  };
  for (const auto& [name, call] : calls) {
    try {
      call();
      ADD_FAILURE() << name << " did not raise";
    } catch (const DbError& error) {
      EXPECT_EQ(error.code(), E_POINTER) << name;
    }
  }
}

TEST(SqlLayer, IdentityColumnsOfTheWrittenTables) {
  struct Case {
    const char* table;
    const char* column;
  } cases[] = {
      {"CATALOG", "CATALOGID"},   {"CATALOGNODE", "NODEID"},   {"PRODUCTCATEGORY", "CATEGORYID"},
      {"ICON", "ICONID"},         {"PRODUCT", "PRODUCTID"},    {"CATALOGPRODUCTPRICE", "PRICEID"},
      {"PROPERTY", "PROPERTYID"}, {"PROPERTYGROUP", "PROPERTYGROUPID"}, {"BUSINESSPARTNER", "BUSINESSPARTNERID"},
      {"PROPSBYPROPGROUP", ""},   {"ALTERNATIVEPRODUCTS", ""}, {"PROPERTYENUM", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IdentityColumnOf(c.table), c.column) << c.table;
}

}  // namespace
}  // namespace zorvan::db
