// Widths of the Unicode character columns, read from the database's column
// listing, on a real SQLite file and a real PostgreSQL database.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "db/SqlLayer.h"
#include "server/schema/Ddl.h"
#include "DbTestSupport.h"

namespace zorvan::db {
namespace {

using dbtest::ConfigurationFor;
using dbtest::IdentityColumn;
using dbtest::ScratchLog;
using testsupport::AllBackends;
using testsupport::BackendParamName;
using testsupport::BackendTest;
using testsupport::ScratchDatabase;
using testsupport::TestBackend;

// Creates tables, has their columns listed and checks the widths that reach ColumnSizes under keys
// such as BUSINESSPARTNER.NAME. ReadTableColumns enters one table from a given connection;
// ReadColumnSizes takes both connections of a CatalogDatabase and leaves the run's transaction
// open. Columns count by their SQL Server type name, so the DDL is spelled per backend: a fixed
// text of 3 is NCHAR(3) on SQLite and CHAR(3) on PostgreSQL. Looking up an absent key stores it
// with width 0, so Entries is compared before ColumnWidth is called.
std::string FixedText(TestBackend backend, const std::string& name, int n) {
  return name + (backend == TestBackend::Sqlite ? " NCHAR(" : " CHAR(") + std::to_string(n) + ")";
}

class ColumnSizesTest : public BackendTest {};

TEST_P(ColumnSizesTest, OnlyNcharAndNvarcharColumnsAreEntered) {
  TestBackend backend = GetParam();
  ScratchDatabase database(backend);
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE BUSINESSPARTNER (" + IdentityColumn(backend, "BUSINESSPARTNERID") + ", " +
                      dbtest::TextColumn(backend, "NAME", 40) + ", " + FixedText(backend, "CODE", 3) +
                      ", NOTE TEXT, BUYERID INTEGER, RATE DOUBLE PRECISION)");
  ScratchLog log;
  ColumnSizes sizes;
  EXPECT_EQ(ReadTableColumns("BUSINESSPARTNER", *connection, sizes, log.log()), S_OK);
  // Two of the seven columns are Unicode text. Unbounded text, integers, the identity and the
  // floating-point column must leave no entry, not even one of width 0.
  std::map<std::string, int> expected{{"BUSINESSPARTNER.NAME", 40}, {"BUSINESSPARTNER.CODE", 3}};
  EXPECT_EQ(sizes.Entries(), expected);
  struct Case {
    const char* key;
    int width;
  } cases[] = {
      {"BUSINESSPARTNER.NAME", 40}, {"BUSINESSPARTNER.CODE", 3},
      {"BUSINESSPARTNER.NOTE", 0},  {"BUSINESSPARTNER.BUYERID", 0},
      {"BUSINESSPARTNER.BUSINESSPARTNERID", 0}, {"BUSINESSPARTNER.RATE", 0},
      {"BUSINESSPARTNER.name", 0},  {"businesspartner.NAME", 0},
  };
  // Keys are compared with their case, so the lower-case spellings of a table or column that has a
  // width still give 0.
  for (const Case& c : cases) EXPECT_EQ(sizes.ColumnWidth(c.key), c.width) << c.key;
  // A missing key is added with width 0.
  EXPECT_EQ(sizes.Entries().count("BUSINESSPARTNER.name"), 1u);
  EXPECT_EQ(log.Text().find("failed"), std::string::npos) << log.Text();
}

TEST_P(ColumnSizesTest, ListingReportsSqlServerTypeNamesAndUpperCaseColumns) {
  TestBackend backend = GetParam();
  ScratchDatabase database(backend);
  auto connection = database.Connect();
  // The mixed case is deliberate: SQLite keeps a column name as declared and PostgreSQL folds an
  // unquoted one to lower case, while the listing must answer MIMESOURCE on both.
  connection->Execute("CREATE TABLE ICON (" + IdentityColumn(backend, "ICONID") + ", " +
                      dbtest::TextColumn(backend, "MimeSource", 250) + ", WIDTH INTEGER)");
  ResultSet listing = ExecuteStatement(connection.get(), connection->Dialect().ColumnListing(), {Value("ICON")});
  ASSERT_EQ(listing.rows.size(), 3u);
  int type = listing.ColumnIndex("TYPE_NAME"), name = listing.ColumnIndex("COLUMN_NAME"),
      precision = listing.ColumnIndex("PRECISION");
  // ColumnIndex is negative for a column that is not in the result, so this is settled before the
  // values serve as subscripts.
  ASSERT_GE(type, 0);
  ASSERT_GE(name, 0);
  ASSERT_GE(precision, 0);
  // The identity column is told apart from the plain integer in the third row, which is listed as
  // "int".
  EXPECT_EQ(AsText(listing.rows[0][type]), "int identity");
  EXPECT_EQ(AsText(listing.rows[0][name]), "ICONID");
  EXPECT_EQ(AsText(listing.rows[1][type]), "nvarchar");
  EXPECT_EQ(AsText(listing.rows[1][name]), "MIMESOURCE");
  EXPECT_EQ(AsInteger(listing.rows[1][precision]), 250);
  EXPECT_EQ(AsText(listing.rows[2][type]), "int");
}

TEST_P(ColumnSizesTest, ReadColumnSizesReadsBothDatabasesAndStartsTheTransaction) {
  TestBackend backend = GetParam();
  ScratchDatabase catalog(backend);
  ScratchDatabase common(backend);
  auto catalogSetup = catalog.Connect();
  catalogSetup->Execute("CREATE TABLE CATALOG (" + IdentityColumn(backend, "CATALOGID") + ", " +
                        dbtest::TextColumn(backend, "VERSION", 7) + ")");
  catalogSetup->Execute("CREATE TABLE PRODUCT (" + IdentityColumn(backend, "PRODUCTID") + ", " +
                        dbtest::TextColumn(backend, "PARTNUMBER", 32) + ")");
  catalogSetup->Execute("CREATE TABLE UNIT (" + FixedText(backend, "UNITCODE", 3) + " NOT NULL PRIMARY KEY)");
  // CURRENCY exists in the common database alone, so its entry proves that the second connection
  // was read as well.
  common.Connect()->Execute("CREATE TABLE CURRENCY (" + FixedText(backend, "CURRENCYCODE", 3) + ")");
  ScratchLog log;
  CatalogDatabase database(log.log(), ConfigurationFor(catalog.connectionString(), common.connectionString()));
  ASSERT_EQ(database.Open(), S_OK);
  ColumnSizes sizes = ReadColumnSizes(database, log.log());
  std::map<std::string, int> expected{
      {"CATALOG.VERSION", 7}, {"PRODUCT.PARTNUMBER", 32}, {"UNIT.UNITCODE", 3}, {"CURRENCY.CURRENCYCODE", 3}};
  EXPECT_EQ(sizes.Entries(), expected);
  // The reader also asks for CATALOGNODE and BUSINESSPARTNER, as the test of a failing listing
  // shows, and neither exists here. A table that is absent must add no entry and log no failure.
  EXPECT_EQ(log.Text().find("failed"), std::string::npos) << log.Text();
  // The run's transaction is open: a write is not seen by others until commit.
  ExecuteStatement(database.GetConnection(kCatalogConnection), "INSERT INTO UNIT (UNITCODE) VALUES (?)",
                   {Value("PCE")});
  // The row is invisible from outside before the commit and visible after it, so ReadColumnSizes
  // has left an open transaction behind and not a finished one.
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM UNIT", catalog.Connect().get()), 0);
  database.Commit();
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM UNIT", catalog.Connect().get()), 1);
}

TEST_P(ColumnSizesTest, MissingConnectionGivesAnEmptyTable) {
  ScratchDatabase common(GetParam());
  ScratchLog log;
  // Only the catalog is out of reach; the common database can be opened but holds no tables.
  CatalogDatabase database(log.log(), ConfigurationFor("sqlite:/nonexistent/folder/lumera.db",
                                                       common.connectionString()));
  ASSERT_EQ(database.Open(), S_OK);
  ColumnSizes sizes = ReadColumnSizes(database, log.log());
  EXPECT_TRUE(sizes.Entries().empty());
  // Databases without the wanted tables would give an empty result too. Message 121 is what tells
  // a missing connection from that case.
  EXPECT_EQ(log.Count(log.MessageText(121)), 1) << log.Text();
  EXPECT_EQ(sizes.ColumnWidth("CURRENCY.CURRENCYCODE"), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ColumnSizesTest, AllBackends(), BackendParamName);

// The listing of all tables at once says for every table what its listing
// alone says, for the columns of the real schema and for the kinds a server
// may hold besides (domains, fixed and unbounded texts, both kinds of
// identity, a dropped column, a name in mixed case, a view).
TEST(ColumnSizesPostgres, ListingAllTablesAtOnceSaysWhatEachListingSays) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  ScratchDatabase database(TestBackend::Postgres);
  auto connection = database.Connect();
  // The real schema comes first, so that the comparison covers the columns the program works with
  // and not just the odd ones below.
  for (const std::string& ddl : server::SchemaStatements(DialectKind::PostgreSql, server::DatabasePart::Catalog))
    connection->Execute(ddl);
  // PostgreSQL keeps a dropped column in its system catalog, merely marked as dropped, so a
  // listing has to leave GONE out by itself. SHORTNAME reaches its length of 12 only through the
  // domain's base type.
  for (const char* ddl : {
           "CREATE DOMAIN SHORTNAME AS VARCHAR(12)",
           "CREATE TABLE ODDS (SERIALID SERIAL PRIMARY KEY, ALWAYSID INTEGER GENERATED ALWAYS AS IDENTITY, "
           "NICK SHORTNAME, CODE CHAR(4), FREE VARCHAR, NOTE TEXT, AMOUNT NUMERIC(9, 2), SMALL SMALLINT, "
           "BIG BIGINT, FLAG BOOLEAN, RATE REAL, STAMP TIMESTAMP, GONE INTEGER, LAST VARCHAR(7))",
           "ALTER TABLE ODDS DROP COLUMN GONE",
           "CREATE TABLE \"MixedCase\" (LABEL VARCHAR(9))",
           "CREATE VIEW ODDVIEW AS SELECT NICK, CODE FROM ODDS",
       })
    connection->Execute(ddl);
  // The spelling varies on purpose: "odds" in lower case, MIXEDCASE for a table created with a
  // quoted mixed-case name, and NOSUCHTABLE, for which both listings must give no rows.
  const std::vector<std::string> tables{"CATALOG", "CATALOGNODE", "PRODUCT", "MANUFACTURER", "UNIT",
                                        "CATALOGPRODUCTPRICE", "odds", "MIXEDCASE", "ODDVIEW", "NOSUCHTABLE"};
  std::string names;
  // Gives one text such as "CATALOG,CATALOGNODE,PRODUCT", which is bound as a single parameter of
  // the combined listing.
  for (const std::string& table : tables) names += (names.empty() ? "" : ",") + table;
  const ResultSet all = ExecuteStatement(connection.get(), connection->Dialect().ColumnListingOfTables(), {Value(names)});
  const int tableColumn = all.ColumnIndex("TABLE_NAME");
  ASSERT_GE(tableColumn, 0);
  std::size_t listed = 0;
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    const ResultSet one = ExecuteStatement(connection.get(), connection->Dialect().ColumnListing(), {Value(table)});
    std::vector<std::string> expected, got;
    // Turns a row into one comparable text, for example "nvarchar|MIMESOURCE|250|". A null becomes
    // the word NULL, so that it does not pass for an empty text.
    auto line = [](const ResultSet& listing, const std::vector<Value>& row) {
      std::string text;
      for (const char* column : {"TYPE_NAME", "COLUMN_NAME", "PRECISION"}) {
        const Value& value = row[static_cast<std::size_t>(listing.ColumnIndex(column))];
        text += (IsNull(value) ? std::string("NULL") : AsText(value)) + "|";
      }
      return text;
    };
    for (const auto& row : one.rows) expected.push_back(line(one, row));
    // The combined listing gives its table names in lower case, so the name asked for is lowered
    // before it is compared. The cast to unsigned char is needed because tolower is undefined for
    // negative values other than EOF.
    std::string lower = table;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& row : all.rows)
      if (AsText(row[static_cast<std::size_t>(tableColumn)]) == lower) got.push_back(line(all, row));
    // Whole vectors are compared, so the order of the columns has to agree as well as their
    // contents.
    EXPECT_EQ(got, expected);
    listed += got.size();
  }
  // The rows matched per table must add up to the whole result; a surplus row would belong to a
  // table nobody asked for.
  EXPECT_EQ(listed, all.rows.size());
  // Guards against a comparison of empty listings. ODDS has 13 columns left, MixedCase 1 and
  // ODDVIEW 2, at most 16 together, so more than 40 rows need the real schema's tables too.
  EXPECT_GT(listed, 40u);
}



// A listing that fails (here: a view whose table is gone) stops the reading:
// the tables read before keep their widths, that table and all later ones,
// the common ones included, give 0.
TEST(ColumnSizesSqlite, FailedListingZeroesThatAndLaterTables) {
  ScratchDatabase catalog(TestBackend::Sqlite);
  ScratchDatabase common(TestBackend::Sqlite);
  auto setup = catalog.Connect();
  setup->Execute("CREATE TABLE CATALOG (CATALOGID INTEGER PRIMARY KEY, VERSION NVARCHAR(7))");
  setup->Execute("CREATE TABLE GONE (GROUPID NVARCHAR(50))");
  // SQLite lets the table under a view be dropped, and the view's columns can then no longer be
  // worked out. This makes the listing of CATALOGNODE fail while the tables around it stay sound.
  setup->Execute("CREATE VIEW CATALOGNODE AS SELECT GROUPID FROM GONE");
  setup->Execute("DROP TABLE GONE");
  setup->Execute("CREATE TABLE PRODUCT (PRODUCTID INTEGER PRIMARY KEY, PARTNUMBER NVARCHAR(32))");
  common.Connect()->Execute("CREATE TABLE BUSINESSPARTNER (NAME NVARCHAR(40))");
  ScratchLog log;
  CatalogDatabase database(log.log(), ConfigurationFor(catalog.connectionString(), common.connectionString()));
  ASSERT_EQ(database.Open(), S_OK);
  ColumnSizes sizes = ReadColumnSizes(database, log.log());
  EXPECT_EQ(sizes.ColumnWidth("CATALOG.VERSION"), 7);
  EXPECT_EQ(sizes.ColumnWidth("CATALOGNODE.GROUPID"), 0);
  // PRODUCT on its own would give 32 and BUSINESSPARTNER 40, so these zeros come from the reading
  // having stopped at CATALOGNODE.
  EXPECT_EQ(sizes.ColumnWidth("PRODUCT.PARTNUMBER"), 0);
  EXPECT_EQ(sizes.ColumnWidth("BUSINESSPARTNER.NAME"), 0);
  std::string text = log.Text();
  EXPECT_NE(text.find("Getting DB column sizes for table CATALOGNODE failed."), std::string::npos) << text;
  EXPECT_NE(text.find("Execute of command "), std::string::npos) << text;
  // The later tables are not tried at all, so the log names the one that failed and does not go on
  // to complain about PRODUCT.
  EXPECT_EQ(text.find("table PRODUCT failed"), std::string::npos) << text;
  // The run goes on: its transaction is usable.
  Connection* connection = database.GetConnection(kCatalogConnection);
  ExecuteStatement(connection, "INSERT INTO PRODUCT (PARTNUMBER) VALUES (?)", {Value("A-1")});
  database.Commit();
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCT", catalog.Connect().get()), 1);
}

TEST(ColumnSizesSqlite, DeclaredTypesMapToSqlServerNames) {
  ScratchDatabase database(TestBackend::Sqlite);
  auto connection = database.Connect();
  // SQLite keeps a declared type as it was written, so lower case and the space in "nvarchar (50)"
  // have to be understood. VARCHAR(10) is not a Unicode type here and must give no entry, although
  // it has a length.
  connection->Execute(
      "CREATE TABLE MANUFACTURER (MANUFACTURERID NVARCHAR(50) PRIMARY KEY, MANUFACTURERNAME nvarchar (50), "
      "SHORTNAME VARCHAR(10), CODE NCHAR(2), NOTE TEXT, COUNT INT, PRICE DECIMAL(10,2))");
  ScratchLog log;
  ColumnSizes sizes;
  ASSERT_EQ(ReadTableColumns("MANUFACTURER", *connection, sizes, log.log()), S_OK);
  std::map<std::string, int> expected{
      {"MANUFACTURER.MANUFACTURERID", 50}, {"MANUFACTURER.MANUFACTURERNAME", 50}, {"MANUFACTURER.CODE", 2}};
  EXPECT_EQ(sizes.Entries(), expected);
}

TEST(ColumnSizes, FirstWidthOfAKeyStays) {
  ColumnSizes sizes;
  sizes.Add("T.A", 10);
  // The second width is ignored and does not replace the first, so 10 stays.
  sizes.Add("T.A", 20);
  EXPECT_EQ(sizes.ColumnWidth("T.A"), 10);
  // This look-up is not a pure read: it enters T.B with 0, and the Add of 5 that follows comes too
  // late. Widths therefore have to be entered before anybody asks for them.
  EXPECT_EQ(sizes.ColumnWidth("T.B"), 0);
  sizes.Add("T.B", 5);
  EXPECT_EQ(sizes.ColumnWidth("T.B"), 0) << "the zero entry added by the look-up stays";
}

}  // namespace
}  // namespace zorvan::db
