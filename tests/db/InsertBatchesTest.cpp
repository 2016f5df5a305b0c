// The rows an optimistic connection holds back: which inserts may wait, the
// multi-row statements they go out in, and when they must go out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/InsertBatches.h"

namespace zorvan::db {
namespace {

// Exercises InsertBatches without a database: MayHold decides whether an insert may wait, Hold
// keeps its row, and TakeNamedBy or TakeAll hands waiting rows back as statements. Hold has two
// outputs: before receives rows that must go out ahead of the new one, full receives a batch that
// has reached its size. The tests follow rows through these ways out and use Waiting to count what
// stays behind. The static helpers MultiRowText and NamesTable are checked on plain text.
struct HoldCase {
  const char* sql;
  std::size_t parameters;
  bool held;
};

TEST(InsertBatches, HoldsOnlySingleRowInsertsOfTheTablesWhoseRowsNobodyReads) {
  const HoldCase cases[] = {
      {"INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID,CATEGORYID,SEQUENCE) VALUES(?,?,?)", 3, true},
      {"insert into alternativeproducts (ORIGINALPRODUCT, ALTERNATIVEPRODUCT) values (?, ?)", 2, true},
      {"INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICE) VALUES (?, ?)", 2, true},
      {"INSERT INTO PRODUCTPROPVALUE(PRODUCTID,PROPERTYID,VALUE) VALUES(?,?,?)", 3, true},
      // the new row's identity is read back
      {"INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICE) VALUES (?, ?) RETURNING PRICEID", 2, false},
      // a table whose rows are looked up
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?)", 1, false},
      {"INSERT INTO MANUFACTURER(MANUFACTURERID,MANUFACTURERNAME) VALUES(?,?)", 2, false},
      // a name that only starts like one of the tables
      {"INSERT INTO PRODUCTSBYCATEGORY_OLD(PRODUCTID) VALUES(?)", 1, false},
      // not one plain VALUES tuple
      {"INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID) SELECT PRODUCTID FROM PRODUCT", 0, false},
      {"INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID) VALUES(?); DELETE FROM PRODUCT", 1, false},
      {"INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID,SEQUENCE) VALUES(?,'x')", 1, false},
      {"INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID) VALUES(?),(?)", 2, false},
      // values that do not match the placeholders
      {"INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID,CATEGORYID) VALUES(?,?)", 3, false},
      {"DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=?", 1, false},
  };
  for (const HoldCase& c : cases) {
    // A new object for each text keeps one answer from depending on an earlier one.
    InsertBatches batches;
    EXPECT_EQ(batches.MayHold(c.sql, c.parameters), c.held) << c.sql;
  }
}

TEST(InsertBatches, MultiRowTextRepeatsTheTuple) {
  EXPECT_EQ(InsertBatches::MultiRowText("INSERT INTO PRODUCTSBYCATEGORY(A,B) VALUES(?,?)", 3),
            "INSERT INTO PRODUCTSBYCATEGORY(A,B) VALUES(?,?),(?,?),(?,?)");
  // The tuple ends at its own closing parenthesis, not at the one of COALESCE, and the blanks
  // after it are dropped before the copies are joined.
  EXPECT_EQ(InsertBatches::MultiRowText("INSERT INTO ALTERNATIVEPRODUCTS (A) VALUES (COALESCE(?, 0))  ", 2),
            "INSERT INTO ALTERNATIVEPRODUCTS (A) VALUES (COALESCE(?, 0)),(COALESCE(?, 0))");
  EXPECT_EQ(InsertBatches::MultiRowText("UPDATE PRODUCT SET A=?", 2), "");
}

TEST(InsertBatches, NamesTablesAsWholeWords) {
  EXPECT_TRUE(InsertBatches::NamesTable("SELECT 1 FROM CATALOGNODE,productsbycategory WHERE 1", "PRODUCTSBYCATEGORY"));
  EXPECT_FALSE(InsertBatches::NamesTable("SELECT 1 FROM PRODUCTSBYCATEGORY2", "PRODUCTSBYCATEGORY"));
  // The underscore counts as part of a word, so X_PRODUCTSBYCATEGORY is another name, while a
  // comma, as in the first text, ends one.
  EXPECT_FALSE(InsertBatches::NamesTable("SELECT 1 FROM X_PRODUCTSBYCATEGORY", "PRODUCTSBYCATEGORY"));
  EXPECT_TRUE(InsertBatches::NamesTable("ANALYZE PRODUCTSBYCATEGORY", "PRODUCTSBYCATEGORY"));
}

// The values of the statements, one row after the other.
std::vector<std::int64_t> Flattened(const std::vector<InsertBatches::Statement>& statements) {
  std::vector<std::int64_t> values;
  // AsInteger is also given real numbers here and cuts off the fraction: the price 2.5 comes out
  // as 2, which the price test below relies on.
  for (const auto& statement : statements)
    for (const Value& value : statement.values) values.push_back(AsInteger(value));
  return values;
}

TEST(InsertBatches, RowsWaitUntilAStatementNamesTheirTable) {
  const std::string placement = "INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID,CATEGORYID) VALUES(?,?)";
  const std::string reference = "INSERT INTO ALTERNATIVEPRODUCTS(ORIGINALPRODUCT,ALTERNATIVEPRODUCT) VALUES(?,?)";
  InsertBatches batches;
  std::vector<InsertBatches::Statement> before, full;
  // Row i carries the values i and 10 * i, so the flattened list shows a lost row as well as a
  // changed order.
  for (std::int64_t i = 1; i <= 6; ++i) {
    ASSERT_TRUE(batches.MayHold(placement, 2));
    batches.Hold(placement, {Value(i), Value(i * 10)}, before, full);
  }
  ASSERT_TRUE(batches.MayHold(reference, 2));
  batches.Hold(reference, {Value(std::int64_t{7}), Value(std::int64_t{8})}, before, full);
  EXPECT_TRUE(before.empty());
  EXPECT_TRUE(full.empty());
  // Six placements and one reference, counted over both tables.
  EXPECT_EQ(batches.Waiting(), 7u);

  // A look-up of products and categories leaves both waiting.
  EXPECT_TRUE(batches.TakeNamedBy("SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?").empty());
  // One that reads the placements takes them, in their order, in few statements.
  const auto placements =
      batches.TakeNamedBy("SELECT 1 FROM CATALOGNODE, PRODUCTSBYCATEGORY WHERE PRODUCTSBYCATEGORY.PRODUCTID = ?");
  ASSERT_EQ(placements.size(), 3u);  // 4 + 1 + 1 rows
  EXPECT_EQ(placements[0].rows, 4u);
  EXPECT_EQ(placements[0].sql, InsertBatches::MultiRowText(placement, 4));
  EXPECT_EQ(Flattened(placements), (std::vector<std::int64_t>{1, 10, 2, 20, 3, 30, 4, 40, 5, 50, 6, 60}));
  EXPECT_EQ(batches.Waiting(), 1u);

  // Only the reference is left, and a single row goes out with its original text.
  const auto rest = batches.TakeAll();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].sql, reference);
  EXPECT_TRUE(batches.Empty());
}

TEST(InsertBatches, AnotherTextForTheTableSendsTheRowsBeforeIt) {
  const std::string net = "INSERT INTO CATALOGPRODUCTPRICE(PRODUCTID,PRICE) VALUES(?,?)";
  const std::string dated = "INSERT INTO CATALOGPRODUCTPRICE(PRODUCTID,PRICE,PRICEEXPIRYDATE) VALUES(?,?,?)";
  InsertBatches batches;
  std::vector<InsertBatches::Statement> before, full;
  ASSERT_TRUE(batches.MayHold(net, 2));
  ASSERT_TRUE(batches.MayHold(dated, 3));
  batches.Hold(net, {Value(std::int64_t{1}), Value(2.5)}, before, full);
  batches.Hold(net, {Value(std::int64_t{2}), Value(3.5)}, before, full);
  EXPECT_TRUE(before.empty());
  // The dated text has three columns and cannot share a statement with the two-column rows, so
  // those move to before and only this row waits.
  batches.Hold(dated, {Value(std::int64_t{3}), Value(4.5), Value("1/1/2030")}, before, full);
  // The two earlier rows go out first, so the price ids keep the written order.
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].sql, net);
  // The rows (1, 2.5) and (2, 3.5), read as integers.
  EXPECT_EQ(Flattened(before), (std::vector<std::int64_t>{1, 2, 2, 3}));
  EXPECT_EQ(batches.Waiting(), 1u);
}

TEST(InsertBatches, AFullBatchGoesOutAtOnceAndDropForgetsEverything) {
  const std::string placement = "INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID) VALUES(?)";
  InsertBatches batches;
  std::vector<InsertBatches::Statement> before, full;
  ASSERT_TRUE(batches.MayHold(placement, 1));
  // The last of the kBatchRows calls fills the batch, and Hold itself then moves it to full
  // without any Take call.
  for (std::size_t i = 0; i < InsertBatches::kBatchRows; ++i)
    batches.Hold(placement, {Value(static_cast<std::int64_t>(i))}, before, full);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].rows, InsertBatches::kBatchRows);
  EXPECT_EQ(full[0].values.size(), InsertBatches::kBatchRows);
  EXPECT_TRUE(batches.Empty());

  batches.Hold(placement, {Value(std::int64_t{1})}, before, full);
  // Drop discards the row without producing a statement, so TakeAll has nothing to return.
  batches.Drop();
  EXPECT_TRUE(batches.Empty());
  EXPECT_TRUE(batches.TakeAll().empty());
}

}  // namespace
}  // namespace zorvan::db
