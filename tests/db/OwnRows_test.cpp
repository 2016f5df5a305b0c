// The nodes a run writes into the catalog it makes answer the parent and
// category look-ups inside its transaction only where the database could
// not answer otherwise: a group id written once and asked for with exactly
// its text, or one never written. Everything else reaches the database,
// which the statement count shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "server/Schema.h"
#include "support/Backends.h"

namespace zorvan::db {
namespace {

using testsupport::BackendTest;

const LookupOf& NodeLookup() {
  static const LookupOf kNode({"CATALOGNODE"}, {"CATALOGID", "GROUPID"}, {"NODEID"});
  return kNode;
}
const LookupOf& CategoryLookup() {
  static const LookupOf kCategory({"CATALOGNODE"}, {"CATALOGID", "GROUPID"}, {"CATEGORYID"});
  return kCategory;
}

std::int64_t InsertRow(Connection& connection, std::string_view table, const std::vector<std::pair<std::string, Value>>& values,
                       std::string_view identity) {
  auto row = OpenInsertRecordset(&connection, table);
  for (const auto& [column, value] : values) SetFieldValue(*row, column, value);
  UpdateRecordset(*row);
  const std::int64_t id = identity.empty() ? 0 : AsInteger(GetFieldValue(*row, identity), 0);
  CloseRecordset(*row);
  return id;
}

class OwnRowsTest : public BackendTest {
 protected:
  struct Asked {
    std::int32_t value;
    bool reachedDatabase;
  };
  // The look-up's answer and whether it took a statement.
  Asked Ask(Connection& connection, const LookupOf& lookup, std::string_view column, std::int64_t catalog,
            const std::string& groupId) {
    const std::uint64_t before = connection.Stats().statements;
    const std::string sql = "SELECT " + std::string(column) + " FROM CATALOGNODE WHERE CATALOGID = ? AND GROUPID = ?";
    const std::int32_t value = LookupNumber(lookup, sql, &connection, {catalog, groupId});
    return {value, connection.Stats().statements != before};
  }
  std::int64_t NewCatalog(Connection& connection, const std::string& name) {
    return InsertRow(connection, "CATALOG", {{"CATALOGNAME", Value(name)}, {"SUPPLIERCATALOGID", Value(name)}},
                     "CATALOGID");
  }
  std::int64_t Node(Connection& connection, std::int64_t catalog, const std::string& groupId, const Value& category) {
    return InsertRow(connection, "CATALOGNODE",
                     {{"CATALOGID", Value(catalog)}, {"GROUPID", Value(groupId)}, {"CATEGORYID", category}}, "NODEID");
  }
  std::int64_t Category(Connection& connection) {
    return InsertRow(connection, "PRODUCTCATEGORY", {{"CATEGORYNAME", Value("c")}}, "CATEGORYID");
  }
};

TEST_P(OwnRowsTest, AnswersOnlyWhereTheDatabaseCouldNotAnswerOtherwise) {
  testsupport::ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  server::CreateSchema(*connection, server::DatabasePart::Catalog);
  ExecuteStatement(connection.get(), connection->Dialect().BeginTransaction());
  const std::int64_t catalog = NewCatalog(*connection, "new");
  const std::int64_t category = Category(*connection);
  const std::int64_t a = Node(*connection, catalog, "A", Value(category));
  Node(*connection, catalog, "DUP", Value());
  Node(*connection, catalog, "DUP", Value(category));
  const std::int64_t b = Node(*connection, catalog, "b", Value());
  Node(*connection, catalog, "Tab", Value(category));

  struct Case {
    const char* groupId;
    std::optional<std::int32_t> node;      // nullopt: the database is asked
    std::optional<std::int32_t> category;
  };
  const Case cases[] = {
      {"A", static_cast<std::int32_t>(a), static_cast<std::int32_t>(category)},
      {"MISSING", -1, -1},                 // never written: no row
      {"a", std::nullopt, std::nullopt},   // a case-blind collation takes it for "A"
      {"A ", std::nullopt, std::nullopt},  // trailing blanks may not count
      {"DUP", std::nullopt, std::nullopt}, // written twice: either row may come first
      {"b", static_cast<std::int32_t>(b), -1},  // a node without a category: NULL
      {"B", std::nullopt, std::nullopt},
      {"Tab\t", std::nullopt, std::nullopt},
      {"\xC3\x84", std::nullopt, std::nullopt},  // outside ASCII: only the database can compare
  };
  for (const Case& c : cases) {
    const Asked node = Ask(*connection, NodeLookup(), "NODEID", catalog, c.groupId);
    const Asked categoryOf = Ask(*connection, CategoryLookup(), "CATEGORYID", catalog, c.groupId);
    EXPECT_EQ(node.reachedDatabase, !c.node.has_value()) << c.groupId;
    EXPECT_EQ(categoryOf.reachedDatabase, !c.category.has_value()) << c.groupId;
    if (c.node) {
      EXPECT_EQ(node.value, *c.node) << c.groupId;
    }
    if (c.category) {
      EXPECT_EQ(categoryOf.value, *c.category) << c.groupId;
    }
  }
  // Another catalog: not from the nodes noted (on a server, the look-up
  // cache's snapshot of the table may know that it has no such row).
  EXPECT_EQ(Ask(*connection, NodeLookup(), "NODEID", catalog + 1, "A").value, -1);

  // A group id outside ASCII may equal an ASCII one for the database.
  Node(*connection, catalog, "\xC3\x84-1", Value());
  EXPECT_TRUE(Ask(*connection, NodeLookup(), "NODEID", catalog, "A").reachedDatabase);
  EXPECT_EQ(Ask(*connection, NodeLookup(), "NODEID", catalog, "MISSING").value, -1);
  ExecuteStatement(connection.get(), connection->Dialect().RollbackTransaction());
}

TEST_P(OwnRowsTest, NoAnswersWhereTheTransactionIsNotTheOnlyWriterOfTheCatalogsNodes) {
  testsupport::ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  server::CreateSchema(*connection, server::DatabasePart::Catalog);
  const std::string begin = connection->Dialect().BeginTransaction();
  const std::string commit = connection->Dialect().CommitTransaction();
  // A catalog made by an earlier transaction.
  ExecuteStatement(connection.get(), begin);
  const std::int64_t old = NewCatalog(*connection, "old");
  const std::int64_t oldNode = Node(*connection, old, "OLD", Value());
  ExecuteStatement(connection.get(), commit);
  ExecuteStatement(connection.get(), begin);
  Node(*connection, old, "A", Value());
  const Asked found = Ask(*connection, NodeLookup(), "NODEID", old, "OLD");
  EXPECT_TRUE(found.reachedDatabase);
  EXPECT_EQ(found.value, oldNode);
  EXPECT_TRUE(Ask(*connection, NodeLookup(), "NODEID", old, "MISSING").reachedDatabase);

  // A write of the nodes that the SQL layer did not describe ends it.
  const std::int64_t catalog = NewCatalog(*connection, "new");
  Node(*connection, catalog, "A", Value());
  EXPECT_FALSE(Ask(*connection, NodeLookup(), "NODEID", catalog, "A").reachedDatabase);
  connection->Execute("UPDATE CATALOGNODE SET GROUPID = ? WHERE GROUPID = ?", {Value("B"), Value("A")});
  const Asked renamed = Ask(*connection, NodeLookup(), "NODEID", catalog, "A");
  EXPECT_TRUE(renamed.reachedDatabase);
  EXPECT_EQ(renamed.value, -1);
  ExecuteStatement(connection.get(), commit);

  // Outside a transaction, and with the optimisations off, nothing is answered.
  const std::int64_t outside = NewCatalog(*connection, "outside");
  Node(*connection, outside, "A", Value());
  EXPECT_TRUE(Ask(*connection, NodeLookup(), "NODEID", outside, "A").reachedDatabase);
  OpenOptions plainOptions;
  plainOptions.optimize = false;
  auto plain = OpenConnection(database.connectionString(), plainOptions);
  ExecuteStatement(plain.get(), begin);
  const std::int64_t unoptimised = NewCatalog(*plain, "plain");
  Node(*plain, unoptimised, "A", Value());
  EXPECT_TRUE(Ask(*plain, NodeLookup(), "NODEID", unoptimised, "A").reachedDatabase);
  ExecuteStatement(plain.get(), connection->Dialect().RollbackTransaction());
}

// The price look-ups as the price writer makes them: a price with a
// territory by "GROUPBY = ?", one without by "GROUPBY IS NULL".
constexpr const char* kPriceOfTerritorySql =
    "SELECT PRODUCTID FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = ? AND GROUPBY = ? AND QUANTITYTO = ? AND "
    "PRICEEFFECTIVEDATE = ? AND CURRENCYCODE = ?";
constexpr const char* kPriceWithoutTerritorySql =
    "SELECT PRODUCTID FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = ? AND GROUPBY IS NULL AND QUANTITYTO = ? AND "
    "PRICEEFFECTIVEDATE = ? AND CURRENCYCODE = ?";

const LookupOf& PriceOfTerritory() {
  static const LookupOf kLookup([](const SqlDialect&) { return std::string(kPriceOfTerritorySql); },
                                {"CATALOGPRODUCTPRICE"},
                                {"PRODUCTID", "GROUPBY", "QUANTITYTO", "PRICEEFFECTIVEDATE", "CURRENCYCODE"},
                                {"PRODUCTID"});
  return kLookup;
}
const LookupOf& PriceWithoutTerritory() {
  static const LookupOf kLookup([](const SqlDialect&) { return std::string(kPriceWithoutTerritorySql); },
                                {"CATALOGPRODUCTPRICE"}, {"PRODUCTID", "QUANTITYTO", "PRICEEFFECTIVEDATE", "CURRENCYCODE"},
                                {"PRODUCTID"}, {"GROUPBY"});
  return kLookup;
}

struct PriceKey {
  const char* territory;  // nullptr: none (GROUPBY NULL)
  double lowerBound;
  const char* currency;
};

class OwnPricesTest : public OwnRowsTest {
 protected:
  std::int64_t Product(Connection& connection, const std::string& partNumber) {
    return InsertRow(connection, "PRODUCT", {{"PARTNUMBER", Value(partNumber)}}, "PRODUCTID");
  }
  // A price row as the price writer writes it: its identity is not read.
  void Price(Connection& connection, std::int64_t product, const PriceKey& key) {
    auto row = OpenInsertRecordset(&connection, "CATALOGPRODUCTPRICE", NewRowKey::NotRead);
    SetFieldValue(*row, "PRODUCTID", product);
    SetFieldValue(*row, "GROUPBY", key.territory ? Value(std::string(key.territory)) : Value());
    SetFieldValue(*row, "QUANTITYTO", key.lowerBound);
    SetFieldValue(*row, "PRICEEFFECTIVEDATE", std::string(kDate));
    SetFieldValue(*row, "CURRENCYCODE", std::string(key.currency));
    SetFieldValue(*row, "PRICE", 9.5);
    UpdateRecordset(*row);
    CloseRecordset(*row);
  }
  // Whether the price exists, asked as the writer asks; whether that took a
  // statement; and the database's own answer to the same text, asked
  // without the look-up's description.
  struct PriceAsked {
    bool exists;
    bool reachedDatabase;
    bool databaseSays;
  };
  PriceAsked AskPrice(Connection& connection, std::int64_t product, const PriceKey& key) {
    Params params{product};
    if (key.territory) params.emplace_back(std::string(key.territory));
    params.emplace_back(key.lowerBound);
    params.emplace_back(std::string(kDate));
    params.emplace_back(std::string(key.currency));
    const LookupOf& lookup = key.territory ? PriceOfTerritory() : PriceWithoutTerritory();
    const char* sql = key.territory ? kPriceOfTerritorySql : kPriceWithoutTerritorySql;
    const std::uint64_t before = connection.Stats().statements;
    const bool exists = LookupNumber(lookup, sql, &connection, params) != -1;
    const bool reached = connection.Stats().statements != before;
    const bool databaseSays = !connection.Query(sql, params, 1).rows.empty();
    return {exists, reached, databaseSays};
  }
  static constexpr const char* kDate = "2004-01-01";
};

std::string Shown(const PriceKey& key) {
  return std::string(key.territory ? key.territory : "(none)") + " " + std::to_string(key.lowerBound) + " '" +
         key.currency + "'";
}

TEST_P(OwnPricesTest, PricesOfAProductTheRunMadeAreAnsweredAsTheDatabaseWould) {
  testsupport::ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  server::CreateSchema(*connection, server::DatabasePart::Catalog);
  const std::string begin = connection->Dialect().BeginTransaction();
  const std::string commit = connection->Dialect().CommitTransaction();
  // A product an earlier run made, with a price.
  ExecuteStatement(connection.get(), begin);
  const std::int64_t old = Product(*connection, "OLD");
  Price(*connection, old, {"DE", 1.0, "EUR"});
  ExecuteStatement(connection.get(), commit);

  ExecuteStatement(connection.get(), begin);
  const std::int64_t product = Product(*connection, "NEW");
  // Made a moment ago: no price of it can exist yet.
  for (const PriceKey& key : {PriceKey{nullptr, 1.0, "EUR"}, PriceKey{"DE", 1.0, "EUR"}}) {
    const PriceAsked asked = AskPrice(*connection, product, key);
    EXPECT_FALSE(asked.reachedDatabase) << Shown(key);
    EXPECT_FALSE(asked.exists) << Shown(key);
    EXPECT_FALSE(asked.databaseSays) << Shown(key);
  }
  Price(*connection, product, {nullptr, 1.0, "EUR"});
  Price(*connection, product, {"DE", 1.0000001, "EUR"});
  Price(*connection, product, {"AT", 2.0, "GBP "});
  // The product's other writes change none of its prices.
  static const UpdateOf kPropertyGroup("PRODUCT", "PROPERTYGROUPID", "PRODUCTID");
  Write(connection.get(), kPropertyGroup, {Value(), product});

  struct Case {
    PriceKey key;
    bool answered;  // without a statement
  };
  const Case cases[] = {
      {{nullptr, 1.0, "EUR"}, true},        // no territory: GROUPBY IS NULL
      {{nullptr, 1.0000001, "EUR"}, true},  // the bound of another row
      {{nullptr, 1.0000000000000002, "EUR"}, true},
      {{nullptr, 2.0, "GBP "}, true},       // the territory of a row is not NULL
      {{"DE", 1.0000001, "EUR"}, true},
      {{"DE", 1.0, "EUR"}, true},           // 1 and 1.0000001 are two bounds
      {{"DE", 1.0000001, "eur"}, false},    // a case-blind collation takes it for "EUR"
      {{"DE", 1.0000001, "EUR "}, false},   // trailing blanks may not count
      {{"de", 1.0000001, "EUR"}, false},
      {{"AT", 2.0, "GBP"}, false},
      {{"AT", 2.0, "GBP "}, false},         // a server keeps "GBP" of it in a column of three
      {{"AT", 2.0, "USD"}, true},
      {{"CH", 1.0, "EUR"}, true},
      {{"\xC3\x84", 1.0, "EUR"}, true},     // no row of that bound and currency
      {{"\xC3\x84", 1.0000001, "EUR"}, false},  // outside ASCII: only the database can compare
  };
  for (const Case& c : cases) {
    const PriceAsked asked = AskPrice(*connection, product, c.key);
    EXPECT_EQ(asked.exists, asked.databaseSays) << Shown(c.key);
    EXPECT_EQ(asked.reachedDatabase, !c.answered) << Shown(c.key);
  }
  EXPECT_TRUE(AskPrice(*connection, product, {nullptr, 1.0, "EUR"}).exists);
  EXPECT_TRUE(AskPrice(*connection, product, {"DE", 1.0000001, "EUR"}).exists);
  EXPECT_FALSE(AskPrice(*connection, product, {"DE", 1.0, "EUR"}).exists);

  // The product of an earlier run: the database answers, also after this
  // run wrote a price of it.
  for (const PriceKey& key : {PriceKey{"DE", 1.0, "EUR"}, PriceKey{"DE", 3.0, "EUR"}}) {
    const PriceAsked asked = AskPrice(*connection, old, key);
    EXPECT_TRUE(asked.reachedDatabase) << Shown(key);
    EXPECT_EQ(asked.exists, asked.databaseSays) << Shown(key);
  }
  Price(*connection, old, {"DE", 3.0, "EUR"});
  const PriceAsked earlier = AskPrice(*connection, old, {"DE", 1.0, "EUR"});
  EXPECT_TRUE(earlier.reachedDatabase);
  EXPECT_TRUE(earlier.exists);
  EXPECT_TRUE(earlier.databaseSays);
  // Once its prices are deleted, its rows are those written after.
  DeleteRowsByKey(connection.get(), "CATALOGPRODUCTPRICE", "PRODUCTID", old);
  Price(*connection, old, {"AT", 1.0, "EUR"});
  for (const PriceKey& key : {PriceKey{"DE", 1.0, "EUR"}, PriceKey{"AT", 1.0, "EUR"}}) {
    const PriceAsked asked = AskPrice(*connection, old, key);
    EXPECT_FALSE(asked.reachedDatabase) << Shown(key);
    EXPECT_EQ(asked.exists, asked.databaseSays) << Shown(key);
  }
  // The new product's prices, no longer all noted, are the database's to
  // answer, also after another of them is written.
  Price(*connection, product, {"DE", 5.0, "EUR"});
  for (const PriceKey& key : {PriceKey{"DE", 1.0000001, "EUR"}, PriceKey{"DE", 5.0, "EUR"}, PriceKey{"CH", 1.0, "EUR"}}) {
    const PriceAsked asked = AskPrice(*connection, product, key);
    EXPECT_TRUE(asked.reachedDatabase) << Shown(key);
    EXPECT_EQ(asked.exists, asked.databaseSays) << Shown(key);
  }
  EXPECT_TRUE(AskPrice(*connection, product, {"DE", 1.0000001, "EUR"}).exists);
}

// The products the transaction made answer the look-up of a product by part
// number and the question for part numbers given twice, where no product of
// the supplier and version was there before and only they can match.
TEST_P(OwnRowsTest, TheTransactionsProductsAnswerWhereOnlyTheyCanMatch) {
  static const LookupOf kProduct(
      [](const SqlDialect& dialect) {
        return "SELECT " + dialect.FirstRowPrefix() +
               "PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ? AND BUSINESSPARTNERID=? AND VERSION = ? "
               "AND SUPPLIERCATALOGID = ? ORDER BY DISABLED, PRODUCTID" +
               dialect.FirstRowSuffix();
      },
      Request::Asks::ProductByNumber, {"PRODUCT"});
  static const LookupOf kRepeated(
      [](const SqlDialect&) {
        return std::string(
            "SELECT PARTNUMBER, COUNT(*) FROM PRODUCT WHERE PRODUCTID BETWEEN ? AND ? AND SUPPLIERCATALOGID = ? AND "
            "VERSION = ? GROUP BY BUSINESSPARTNERID, PARTNUMBER HAVING COUNT(*) > 1 ORDER BY PARTNUMBER");
      },
      Request::Asks::RepeatedPartNumbers, {"PRODUCT"});
  testsupport::ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  server::CreateSchema(*connection, server::DatabasePart::Catalog);
  auto product = [&](const std::string& partNumber, std::int64_t partner) {
    return InsertRow(*connection, "PRODUCT",
                     {{"PARTNUMBER", Value(partNumber)}, {"BUSINESSPARTNERID", Value(partner)}, {"VERSION", Value("1")},
                      {"SUPPLIERCATALOGID", Value("CAT")}},
                     "PRODUCTID");
  };
  // The look-up's answer, the database's answer to the same text undescribed,
  // and whether the look-up took a statement.
  struct Answers {
    std::int32_t given, database;
    bool reachedDatabase;
  };
  auto ask = [&](const std::string& partNumber, std::int64_t partner = 7) {
    const Params params{partNumber, partner, std::string("1"), std::string("CAT")};
    const std::uint64_t before = connection->Stats().statements;
    const std::int32_t given = LookupNumber(kProduct, connection.get(), params);
    const bool reached = connection->Stats().statements != before;
    const ResultSet rows = connection->Query(kProduct.sql(connection->Dialect()) + " ", params, 1);
    const std::int32_t found = rows.rows.empty() ? -1 : static_cast<std::int32_t>(AsInteger(rows.rows[0][0], -1));
    return Answers{given, found, reached};
  };
  auto repeatedAsked = [&](std::int64_t first, std::int64_t last) {
    const std::uint64_t before = connection->Stats().statements;
    const ResultSet rows = Select(connection.get(), kRepeated, kRepeated.sql(connection->Dialect()),
                                  {first, last, std::string("CAT"), std::string("1")});
    EXPECT_TRUE(rows.rows.empty());
    return connection->Stats().statements != before;
  };

  ExecuteStatement(connection.get(), connection->Dialect().BeginTransaction());
  const std::int64_t a = product("A-1", 7);
  product("B-1", 7);
  const std::int64_t last = product("C-1", 7);
  // No two part numbers may meet: the end of the document need not sort them.
  EXPECT_FALSE(repeatedAsked(a, last));
  product("b-1", 7);
  struct Case {
    const char* partNumber;
    bool answeredHere;
  };
  const Case cases[] = {
      {"A-1", true},          // made once, asked with its very text
      {"NONE", true},         // never made
      {"a-1", false},         // a case-blind collation takes it for A-1
      {"A-1 ", false},        // trailing blanks may not count
      {"B-1", false},         // B-1 and b-1 may be one part number for the database
      {"\xC3\x84-1", false},  // outside ASCII
  };
  for (const Case& c : cases) {
    const Answers answers = ask(c.partNumber);
    EXPECT_EQ(answers.given, answers.database) << c.partNumber;
    EXPECT_EQ(answers.reachedDatabase, !c.answeredHere) << c.partNumber;
  }
  EXPECT_EQ(ask("A-1").given, a);
  // B-1 and b-1 may be one part number given twice: the database sorts.
  const std::uint64_t before = connection->Stats().statements;
  Select(connection.get(), kRepeated, kRepeated.sql(connection->Dialect()), {a, last + 1, std::string("CAT"), std::string("1")});
  EXPECT_NE(connection->Stats().statements, before);
  // A change of a column the record does not keep leaves it answering; one
  // of a part number ends it.
  static const UpdateOf kGroup("PRODUCT", "PROPERTYGROUPID", "PRODUCTID");
  static const UpdateOf kPartNumber("PRODUCT", "PARTNUMBER", "PRODUCTID");
  Write(connection.get(), kGroup, {Value(), Value(a)});
  EXPECT_FALSE(ask("NONE").reachedDatabase);
  Write(connection.get(), kPartNumber, {Value("NONE"), Value(a)});
  const Answers renamed = ask("NONE");
  EXPECT_TRUE(renamed.reachedDatabase);
  EXPECT_EQ(renamed.given, a);
  ExecuteStatement(connection.get(), connection->Dialect().RollbackTransaction());

  // A product of another supplier: the record no longer covers every product.
  ExecuteStatement(connection.get(), connection->Dialect().BeginTransaction());
  product("H-1", 9);
  EXPECT_FALSE(ask("H-1", 9).reachedDatabase);
  product("I-1", 7);
  EXPECT_TRUE(ask("H-1", 9).reachedDatabase);
  ExecuteStatement(connection.get(), connection->Dialect().RollbackTransaction());

  // Products of the supplier and version made before the transaction: they
  // may match as well, the database answers.
  const std::int64_t earlier = product("E-1", 7);
  ExecuteStatement(connection.get(), connection->Dialect().BeginTransaction());
  product("F-1", 7);
  const Answers old = ask("E-1");
  EXPECT_TRUE(old.reachedDatabase);
  EXPECT_EQ(old.given, earlier);
  EXPECT_TRUE(ask("F-1").reachedDatabase);
  ExecuteStatement(connection.get(), connection->Dialect().RollbackTransaction());
}

INSTANTIATE_TEST_SUITE_P(Backends, OwnRowsTest, testsupport::AllBackends(), testsupport::BackendParamName);
INSTANTIATE_TEST_SUITE_P(Backends, OwnPricesTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::db
