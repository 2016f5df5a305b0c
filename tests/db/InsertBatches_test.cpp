// The rows an optimistic connection holds back: which inserts may wait, the
// multi-row statements they go out in, and when they must go out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "db/InsertBatches.h"

namespace zorvan::db {
namespace {

// Pins down how InsertBatches holds writes back and in what order it releases them. Inserts enter
// through MayHold and Hold, deletes through HoldDelete, changes through HoldUpdate and
// HoldRowChange; they leave through before and full, or through TakeNamedBy and TakeAll. Rows of
// PRODUCTCATEGORY, CATALOGNODE and PRODUCT wait only under GivenIdentities::Held and go out ahead
// of the rows that refer to them. KnowTiedTables tells the object what the database connects to
// those tables, and until it is called the cautious order applies. HoldRow, Sent and TableOf
// gather the released statements so that tests can compare their order.
struct HoldCase {
  const char* sql;
  std::size_t parameters;
  bool held;
};

// Both the text and the number of values count: the insert of two placeholders is refused when it
// comes with three values, although its text alone would be accepted. Table names and key words
// match in either letter case, as the lower-case insert shows.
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
    InsertBatches batches;
    EXPECT_EQ(batches.MayHold(c.sql, c.parameters), c.held) << c.sql;
  }
}

// The tuple is copied as a whole, with whatever stands inside it. For COALESCE(?, 0) the inner
// parenthesis must not end the tuple, and the two blanks after the last one must not end up
// between the copies.
TEST(InsertBatches, MultiRowTextRepeatsTheTuple) {
  EXPECT_EQ(InsertBatches::MultiRowText("INSERT INTO PRODUCTSBYCATEGORY(A,B) VALUES(?,?)", 3),
            "INSERT INTO PRODUCTSBYCATEGORY(A,B) VALUES(?,?),(?,?),(?,?)");
  EXPECT_EQ(InsertBatches::MultiRowText("INSERT INTO ALTERNATIVEPRODUCTS (A) VALUES (COALESCE(?, 0))  ", 2),
            "INSERT INTO ALTERNATIVEPRODUCTS (A) VALUES (COALESCE(?, 0)),(COALESCE(?, 0))");
  EXPECT_EQ(InsertBatches::MultiRowText("UPDATE PRODUCT SET A=?", 2), "");
}

// A partial match would send rows out too early and a missed one too late, so a name has to be
// bounded on both sides: a digit or an underscore next to it makes it another name, a comma, a
// blank or the end of the text does not.
TEST(InsertBatches, NamesTablesAsWholeWords) {
  EXPECT_TRUE(InsertBatches::NamesTable("SELECT 1 FROM CATALOGNODE,productsbycategory WHERE 1", "PRODUCTSBYCATEGORY"));
  EXPECT_FALSE(InsertBatches::NamesTable("SELECT 1 FROM PRODUCTSBYCATEGORY2", "PRODUCTSBYCATEGORY"));
  EXPECT_FALSE(InsertBatches::NamesTable("SELECT 1 FROM X_PRODUCTSBYCATEGORY", "PRODUCTSBYCATEGORY"));
  EXPECT_TRUE(InsertBatches::NamesTable("ANALYZE PRODUCTSBYCATEGORY", "PRODUCTSBYCATEGORY"));
}

// The values of the statements, one row after the other.
std::vector<std::int64_t> Flattened(const std::vector<InsertBatches::Statement>& statements) {
  std::vector<std::int64_t> values;
  // Values are read with AsInteger, which cuts the fraction off a real number, so the list suits
  // prices only as whole numbers: 3.5 appears as 3.
  for (const auto& statement : statements)
    for (const Value& value : statement.values) values.push_back(AsInteger(value));
  return values;
}

// Two tables wait side by side, and a statement takes only the rows of the table it names. Seven
// rows go in, the query on the placements takes six, and TakeAll finds the one reference that
// remains.
TEST(InsertBatches, RowsWaitUntilAStatementNamesTheirTable) {
  const std::string placement = "INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID,CATEGORYID) VALUES(?,?)";
  const std::string reference = "INSERT INTO ALTERNATIVEPRODUCTS(ORIGINALPRODUCT,ALTERNATIVEPRODUCT) VALUES(?,?)";
  InsertBatches batches;
  std::vector<InsertBatches::Statement> before, full;
  for (std::int64_t i = 1; i <= 6; ++i) {
    ASSERT_TRUE(batches.MayHold(placement, 2));
    batches.Hold(placement, {Value(i), Value(i * 10)}, before, full);
  }
  ASSERT_TRUE(batches.MayHold(reference, 2));
  batches.Hold(reference, {Value(std::int64_t{7}), Value(std::int64_t{8})}, before, full);
  EXPECT_TRUE(before.empty());
  EXPECT_TRUE(full.empty());
  EXPECT_EQ(batches.Waiting(), 7u);

  // A look-up of products and categories leaves both waiting.
  EXPECT_TRUE(batches.TakeNamedBy("SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?").empty());
  // One that reads the placements takes them, in their order, in few statements.
  const auto placements =
      batches.TakeNamedBy("SELECT 1 FROM CATALOGNODE, PRODUCTSBYCATEGORY WHERE PRODUCTSBYCATEGORY.PRODUCTID = ?");
  // Six rows leave in pieces whose sizes are powers of two, so few different statement texts ever
  // occur; the row order runs on across the pieces.
  ASSERT_EQ(placements.size(), 2u);  // 4 + 2 rows
  EXPECT_EQ(placements[0].rows, 4u);
  EXPECT_EQ(placements[0].sql, InsertBatches::MultiRowText(placement, 4));
  EXPECT_EQ(placements[1].rows, 2u);
  EXPECT_EQ(placements[1].sql, InsertBatches::MultiRowText(placement, 2));
  EXPECT_EQ(Flattened(placements), (std::vector<std::int64_t>{1, 10, 2, 20, 3, 30, 4, 40, 5, 50, 6, 60}));
  EXPECT_EQ(batches.Waiting(), 1u);

  const auto rest = batches.TakeAll();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].sql, reference);
  EXPECT_TRUE(batches.Empty());
}

// Rows of one table must share their text to share a statement. When a different column list
// arrives, Hold gives the waiting rows out through before and starts again with the new row, which
// is why one row waits at the end.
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
  batches.Hold(dated, {Value(std::int64_t{3}), Value(4.5), Value("1/1/2030")}, before, full);
  // The two earlier rows go out first, so the price ids keep the written order.
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].rows, 2u);
  EXPECT_EQ(before[0].sql, InsertBatches::MultiRowText(net, 2));
  // Only the flattened view drops the fractions: the rows were (1, 2.5) and (2, 3.5).
  EXPECT_EQ(Flattened(before), (std::vector<std::int64_t>{1, 2, 2, 3}));
  EXPECT_EQ(batches.Waiting(), 1u);
}

TEST(InsertBatches, AFullBatchGoesOutAtOnceAndDropForgetsEverything) {
  const std::string placement = "INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID) VALUES(?)";
  InsertBatches batches;
  std::vector<InsertBatches::Statement> before, full;
  ASSERT_TRUE(batches.MayHold(placement, 1));
  // The rows before the last one produce nothing. The last one completes the batch, which arrives
  // in full as a single statement and leaves the object empty.
  for (std::size_t i = 0; i < InsertBatches::kBatchRows; ++i)
    batches.Hold(placement, {Value(static_cast<std::int64_t>(i))}, before, full);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].rows, InsertBatches::kBatchRows);
  EXPECT_EQ(full[0].values.size(), InsertBatches::kBatchRows);
  EXPECT_TRUE(batches.Empty());

  // One more row on the same object shows that it can be used again after a full batch, and gives
  // Drop something to forget.
  batches.Hold(placement, {Value(std::int64_t{1})}, before, full);
  batches.Drop();
  EXPECT_TRUE(batches.Empty());
  EXPECT_TRUE(batches.TakeAll().empty());
}

// Rows of long texts go out once they hold kMaxTextBytes, long before the
// batch has its number of rows; Drop forgets what they held.
TEST(InsertBatches, RowsOfLongTextsGoOutOnceTheyHoldTheBytesOfABatch) {
  const std::string value = "INSERT INTO PRODUCTPROPVALUE(PRODUCTID, VALUE) VALUES(?, ?)";
  InsertBatches batches;
  std::vector<InsertBatches::Statement> before, full;
  ASSERT_TRUE(batches.MayHold(value, 2));
  // Three such texts pass the limit and two stay under it. With a limit of 10 bytes the length
  // would be 10 / 3 + 1 = 4: two rows hold 8 bytes, three hold 12.
  const std::string third(InsertBatches::kMaxTextBytes / 3 + 1, 'x');
  for (std::int64_t i = 0; i < 2; ++i) batches.Hold(value, {Value(i), Value(third)}, before, full);
  EXPECT_TRUE(full.empty());
  batches.Hold(value, {Value(std::int64_t{2}), Value(third)}, before, full);
  ASSERT_EQ(full.size(), 2u);  // power-of-two pieces: 2 rows, then 1
  EXPECT_EQ(full[0].rows + full[1].rows, 3u);
  EXPECT_TRUE(batches.Empty());

  // Hold adds to full and does not clear it, so the earlier statements have to be removed before
  // full can be checked for being empty again.
  full.clear();
  batches.Hold(value, {Value(std::int64_t{3}), Value(third)}, before, full);
  batches.Drop();
  // Two rows after the Drop hold two thirds of the limit. Had Drop kept the byte count of the
  // discarded row, the second of them would make it three thirds and send the batch.
  for (std::int64_t i = 0; i < 2; ++i) batches.Hold(value, {Value(i), Value(third)}, before, full);
  EXPECT_TRUE(full.empty()) << "the dropped row's text still counted";
}

// ---------------------------------------------------------------------------
// Product rows held with the identity given by the connection.

const std::string kProduct = "INSERT INTO PRODUCT (PRODUCTID, PARTNUMBER) VALUES (?, ?)";
// This text and kDatedPrice name the same tables as kProduct and kPrice but have a column more, so
// holding them forces the rows of the shorter text out.
const std::string kProductOtherText = "INSERT INTO PRODUCT (PRODUCTID, PARTNUMBER, VERSION) VALUES (?, ?, ?)";
const std::string kPrice = "INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICE) VALUES (?, ?)";
const std::string kDatedPrice = "INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICE, PRICEEXPIRYDATE) VALUES (?, ?, ?)";
const std::string kPlacement = "INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) VALUES (?, ?)";

// The mode is chosen in the constructor. The same texts are tried three ways: under Held the
// answer follows the case, while the default constructor and an explicit NotHeld must both refuse
// them, which fixes NotHeld as the default.
TEST(InsertBatches, ProductRowsAreHeldOnlyWhenTheConnectionAsks) {
  const HoldCase cases[] = {
      {"INSERT INTO PRODUCT (PRODUCTID, PARTNUMBER) VALUES (?, ?)", 2, true},
      {"insert into product (productid, partnumber) values (?, ?)", 2, true},
      // the identity is still to be read back: the connection gives it first
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING PRODUCTID", 1, false},
      {"INSERT INTO PRODUCT DEFAULT VALUES", 0, false},
      {"INSERT INTO PRODUCT (PRODUCTID, PARTNUMBER) VALUES (?, ?)", 3, false},
      {"INSERT INTO PRODUCTS (PRODUCTID) VALUES (?)", 1, false},
      {"UPDATE PRODUCT SET PARTNUMBER = ? WHERE PRODUCTID = ?", 2, false},
      // the group tree's rows take given identities too
      {"INSERT INTO CATALOGNODE (NODEID, CATALOGID, GROUPID) VALUES (?, ?, ?)", 3, true},
      {"INSERT INTO PRODUCTCATEGORY (CATEGORYID, CATEGORYNAME) VALUES (?, ?)", 2, true},
      {"INSERT INTO CATALOGNODE (CATALOGID, GROUPID) VALUES (?, ?) RETURNING NODEID", 2, false},
  };
  for (const HoldCase& c : cases) {
    InsertBatches held(InsertBatches::GivenIdentities::Held);
    EXPECT_EQ(held.MayHold(c.sql, c.parameters), c.held) << c.sql;
    InsertBatches notHeld;
    EXPECT_FALSE(notHeld.MayHold(c.sql, c.parameters)) << c.sql;
    InsertBatches explicitlyNotHeld(InsertBatches::GivenIdentities::NotHeld);
    EXPECT_FALSE(explicitlyNotHeld.MayHold(c.sql, c.parameters)) << c.sql;
  }
  // The other tables are held either way.
  InsertBatches held(InsertBatches::GivenIdentities::Held);
  // The mode only adds tables: prices and placements carry no identity of their own in these
  // inserts and may wait under Held as well.
  EXPECT_TRUE(held.MayHold(kPrice, 2));
  EXPECT_TRUE(held.MayHold(kPlacement, 2));
}

// The table an emitted multi-row statement writes.
std::string TableOf(const InsertBatches::Statement& statement) {
  // The name is cut out between the head and the next blank. For "INSERT INTO PRODUCT (PRODUCTID"
  // the head has 12 characters and the blank stands at 19, which leaves the 7 characters of
  // PRODUCT. The insert therefore needs a blank before its column list, as the constants above
  // have.
  const std::string head = "INSERT INTO ";
  // rfind with position 0 matches only at the very start, so updates, deletes and batches that
  // carry no text are answered with a question mark.
  if (statement.sql.rfind(head, 0) != 0) return "?";
  const std::size_t end = statement.sql.find(' ', head.size());
  return statement.sql.substr(head.size(), end - head.size());
}

// What one path sends, in order, and what still waits.
struct Sent {
  std::vector<InsertBatches::Statement> statements;
  std::size_t waiting = 0;
};

// Stands in for a connection that sends what Hold releases. The statements of before are added
// ahead of those of full, because before holds rows written earlier. A failed ASSERT_TRUE leaves
// only this helper and not the test that called it.
void HoldRow(InsertBatches& batches, const std::string& sql, Params row, Sent& sent) {
  ASSERT_TRUE(batches.MayHold(sql, row.size())) << sql;
  std::vector<InsertBatches::Statement> before, full;
  batches.Hold(sql, row, before, full);
  for (auto& statement : before) sent.statements.push_back(std::move(statement));
  for (auto& statement : full) sent.statements.push_back(std::move(statement));
}

// Row 3 becomes (3, "P3"), so the identity is the first value of a product row, which is where the
// tests look for it.
Params ProductRow(std::int64_t id) { return {Value(id), Value("P" + std::to_string(id))}; }
Params PriceRow(std::int64_t product) { return {Value(product), Value(1.5)}; }

// Prices and placements carry product identities, so a product row that went out after them could
// break a reference. Each case makes the batches release something in a different way, and one
// loop then checks the order, the number of product rows and that none stayed behind.
TEST(InsertBatches, HeldProductRowsGoOutBeforeTheRowsOfEveryOtherTable) {
  struct PathCase {
    const char* name;
    // Holds rows (products among them) and makes the batches send some.
    std::function<void(InsertBatches&, Sent&)> path;
    std::size_t productRowsSent;
  };
  const PathCase cases[] = {
      {"a full batch of prices",
       [](InsertBatches& b, Sent& s) {
         HoldRow(b, kProduct, ProductRow(1), s);
         HoldRow(b, kProduct, ProductRow(2), s);
         // The identities alternate between 1 and 2, so the prices refer to both waiting products.
         // The last price fills the batch, and both products have to go out in front of it.
         for (std::size_t i = 0; i < InsertBatches::kBatchRows; ++i) HoldRow(b, kPrice, PriceRow(1 + i % 2), s);
       },
       2},
      {"prices held before the products they follow",
       [](InsertBatches& b, Sent& s) {
         // This price waits before any product does. It counts towards the full batch, so the loop
         // starts at 1 and adds kBatchRows - 1 more; the product held after it still has to
         // overtake it.
         HoldRow(b, kPrice, PriceRow(7), s);
         HoldRow(b, kProduct, ProductRow(1), s);
         for (std::size_t i = 1; i < InsertBatches::kBatchRows; ++i) HoldRow(b, kPrice, PriceRow(1), s);
       },
       1},
      {"another text for the prices",
       [](InsertBatches& b, Sent& s) {
         HoldRow(b, kProduct, ProductRow(1), s);
         HoldRow(b, kPrice, PriceRow(1), s);
         // Product 2 is held after the first price. When the dated text pushes that price out,
         // both products go ahead of it, not only the one that was there first. The dated price
         // itself keeps waiting.
         HoldRow(b, kProduct, ProductRow(2), s);
         HoldRow(b, kDatedPrice, {Value(std::int64_t{2}), Value(2.5), Value("1/1/2030")}, s);
       },
       2},
      {"another text for the products",
       [](InsertBatches& b, Sent& s) {
         HoldRow(b, kProduct, ProductRow(1), s);
         HoldRow(b, kPrice, PriceRow(1), s);
         // The new product text pushes product 1 out but must leave the price waiting. If the
         // price went along, product 2 would later go out behind a row of another table and the
         // check of the order would fail.
         HoldRow(b, kProductOtherText, {Value(std::int64_t{2}), Value("P2"), Value("1.0")}, s);
         for (auto& statement : b.TakeNamedBy("SELECT 1 FROM CATALOGPRODUCTPRICE")) s.statements.push_back(statement);
       },
       2},
      {"a statement naming another held table",
       [](InsertBatches& b, Sent& s) {
         HoldRow(b, kPlacement, {Value(std::int64_t{1}), Value(std::int64_t{9})}, s);
         HoldRow(b, kProduct, ProductRow(1), s);
         HoldRow(b, kPrice, PriceRow(1), s);
         // The lower-case name still finds the placements. They were held before the product and
         // yet have to follow it.
         for (auto& statement : b.TakeNamedBy("SELECT COUNT(*) FROM productsbycategory WHERE CATEGORYID = ?"))
           s.statements.push_back(statement);
       },
       1},
      {"a statement naming no held table",
       [](InsertBatches& b, Sent& s) {
         HoldRow(b, kPrice, PriceRow(1), s);
         HoldRow(b, kProduct, ProductRow(1), s);
         HoldRow(b, kProduct, ProductRow(2), s);
         // UNIT has nothing to do with any waiting row, but these batches were never told what the
         // database ties to the products, so the statement counts as one that might read them.
         for (auto& statement : b.TakeNamedBy("SELECT UNITCODE FROM UNIT WHERE UNITCODE = ?"))
           s.statements.push_back(statement);
       },
       2},
      {"a statement naming nothing at all",
       [](InsertBatches& b, Sent& s) {
         HoldRow(b, kProduct, ProductRow(1), s);
         for (auto& statement : b.TakeNamedBy("SELECT 1")) s.statements.push_back(statement);
       },
       1},
      {"the end of the transaction",
       [](InsertBatches& b, Sent& s) {
         HoldRow(b, kPlacement, {Value(std::int64_t{1}), Value(std::int64_t{9})}, s);
         HoldRow(b, kPrice, PriceRow(1), s);
         HoldRow(b, kProduct, ProductRow(1), s);
         HoldRow(b, kProduct, ProductRow(2), s);
         for (auto& statement : b.TakeAll()) s.statements.push_back(statement);
       },
       2},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // KnowTiedTables is left out on purpose in this test: without it no statement may pass the
    // waiting products, and even "SELECT 1" takes them.
    InsertBatches batches(InsertBatches::GivenIdentities::Held);
    Sent sent;
    c.path(batches, sent);
    // Without this check a path that released nothing would pass the order check below with
    // nothing to compare.
    ASSERT_FALSE(sent.statements.empty());
    // Every product row goes out before the first row of another table, in
    // the order the products were held.
    std::size_t productRows = 0;
    bool otherSeen = false;
    std::vector<std::int64_t> productIds;
    for (const auto& statement : sent.statements) {
      if (TableOf(statement) == "PRODUCT") {
        EXPECT_FALSE(otherSeen) << "a product row went out after another table's row: " << statement.sql;
        productRows += statement.rows;
        // A statement carries its rows one after the other, so two rows of kProduct have 4 values,
        // 2 to a row, and the identities stand at 0 and 2. Computing the width also covers the
        // product text with three columns.
        const std::size_t perRow = statement.values.size() / statement.rows;
        for (std::size_t row = 0; row < statement.rows; ++row) productIds.push_back(AsInteger(statement.values[row * perRow]));
      } else {
        otherSeen = true;
      }
    }
    EXPECT_EQ(productRows, c.productRowsSent);
    // The cases give the identities 1, 2 and so on in the order of holding, so position i must
    // show i + 1 even when the products went out in several statements.
    for (std::size_t i = 0; i < productIds.size(); ++i) EXPECT_EQ(productIds[i], static_cast<std::int64_t>(i + 1));
    // Once anything went out, no product row is left behind.
    EXPECT_TRUE(batches.TakeNamedBy("SELECT 1").empty());
  }
}

// The list mixes statements that name PRODUCT with others that do not. Each gets two fresh product
// rows and must find both of them sent and nothing waiting, even though the object knows its ties
// and could let some statements pass.
TEST(InsertBatches, EveryStatementSeesTheProductsHeldBeforeIt) {
  // A look-up of products, a write of any table and a statement that reaches
  // products only through a view or a function all take the waiting products.
  const char* statements[] = {
      "SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?",
      "UPDATE PRODUCT SET DISABLED = 1 WHERE PRODUCTID = ?",
      "SELECT * FROM PRODUCT_VIEW",
      "SELECT count_products()",
      "INSERT INTO PRODUCTNOTE (PRODUCTID, NOTE) VALUES (?, ?)",
      "DELETE FROM ALTERNATIVEPRODUCTS WHERE ORIGINALPRODUCT = ?",
      "ANALYZE PRODUCTSBYCATEGORY",
  };
  for (const char* sql : statements) {
    InsertBatches batches(InsertBatches::GivenIdentities::Held);
    // What the database ties to the products changes nothing for these.
    batches.KnowTiedTables({"product_view", "PRODUCTNOTE", "ALTERNATIVEPRODUCTS"}, true);
    Sent sent;
    HoldRow(batches, kProduct, ProductRow(1), sent);
    HoldRow(batches, kProduct, ProductRow(2), sent);
    const auto taken = batches.TakeNamedBy(sql);
    ASSERT_FALSE(taken.empty()) << sql;
    std::size_t rows = 0;
    for (const auto& statement : taken) {
      EXPECT_EQ(TableOf(statement), "PRODUCT") << sql;
      rows += statement.rows;
    }
    // Rows are counted rather than statements, so the check does not depend on how the two
    // products are divided.
    EXPECT_EQ(rows, 2u) << sql;
    EXPECT_TRUE(batches.Empty()) << sql;
  }
}

struct PassCase {
  const char* sql;
  bool passes;
};

// Passing is decided by what is plainly recognised, not by a list of dangerous forms: a simple
// SELECT or a single-row INSERT of placeholders, on tables that are not tied to the products.
// Anything else, even a delete from an unrelated table, takes the waiting products first.
TEST(InsertBatches, OnlyPlainStatementsOfTablesApartLeaveTheProductsWaiting) {
  const PassCase cases[] = {
      {"SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERNAME = ?", true},
      {"  select unitcode from unit where unitcode=? limit 1", true},
      {"INSERT INTO MANUFACTURER(MANUFACTURERID,MANUFACTURERNAME) VALUES(?,?)", true},
      {"INSERT INTO PROPERTY (PROPERTYNAME, DATATYPE) VALUES (?, ?) RETURNING PROPERTYID", true},
      // the products themselves, or the group tree
      {"SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?", false},
      {"SELECT NODEID FROM CATALOGNODE WHERE GROUPID = ?", false},
      {"INSERT INTO MANUFACTURER (MANUFACTURERID) VALUES (?) RETURNING PRODUCT", false},
      // tables the database ties to them
      {"SELECT * FROM PRODUCT_VIEW", false},
      {"INSERT INTO PRODUCTNOTE (PRODUCTID, NOTE) VALUES (?, ?)", false},
      // functions, subqueries, expressions, other statements
      {"SELECT nextval(CAST(? AS regclass)) FROM generate_series(1, ?)", false},
      {"SELECT count_products()", false},
      {"SELECT NAME FROM MANUFACTURER WHERE NAME IN (SELECT NAME FROM BRANDS)", false},
      {"INSERT INTO MANUFACTURER (MANUFACTURERID) VALUES (lower(?))", false},
      {"INSERT INTO MANUFACTURER (MANUFACTURERID) VALUES (?, 'x')", false},
      {"INSERT INTO MANUFACTURER (MANUFACTURERID) SELECT NAME FROM BRANDS", false},
      {"INSERT INTO MANUFACTURER VALUES (?)", false},
      {"SELECT 1 FROM MANUFACTURER; DELETE FROM PRODUCTNOTE", false},
      {"UPDATE MANUFACTURER SET MANUFACTURERNAME = ?", false},
      {"DELETE FROM MANUFACTURER WHERE MANUFACTURERID = ?", false},
      {"SAVEPOINT zorvan_statistics", false},
      {"ANALYZE MANUFACTURER", false},
  };
  for (const PassCase& c : cases) {
    InsertBatches batches(InsertBatches::GivenIdentities::Held);
    // The lower-case product_view has to stop the statement that writes PRODUCT_VIEW, so names
    // given here match in either letter case.
    batches.KnowTiedTables({"product_view", "PRODUCTNOTE"}, true);
    EXPECT_EQ(batches.PassesGivenIdentities(c.sql), c.passes) << c.sql;
    Sent sent;
    HoldRow(batches, kProduct, ProductRow(1), sent);
    HoldRow(batches, kPrice, PriceRow(1), sent);
    const auto taken = batches.TakeNamedBy(c.sql);
    // One product and one price wait, and no case names the price table. A passing statement
    // leaves both, which makes 2; any other takes the product and leaves the price, which makes 1.
    EXPECT_EQ(batches.Waiting(), c.passes ? 2u : 1u) << c.sql;
    EXPECT_EQ(taken.empty(), c.passes) << c.sql;

    // Nothing passes while the ties are not known, when a trigger or rule
    // sits on the products, or where the products do not wait at all.
    InsertBatches unknown(InsertBatches::GivenIdentities::Held);
    EXPECT_FALSE(unknown.PassesGivenIdentities(c.sql)) << c.sql;
    InsertBatches hooked(InsertBatches::GivenIdentities::Held);
    // An empty list of ties does not help when the second argument is false, since code in the
    // database could then act on the products without being named.
    hooked.KnowTiedTables({}, false);
    EXPECT_FALSE(hooked.PassesGivenIdentities(c.sql)) << c.sql;
    InsertBatches notHeld;
    notHeld.KnowTiedTables({}, true);
    EXPECT_FALSE(notHeld.PassesGivenIdentities(c.sql)) << c.sql;
  }
}

// Nodes carry a category identity and prices a product identity, so the referenced rows have to go
// first whatever the order of holding was. The four ways cover TakeAll, a statement naming no
// waiting table, one naming the prices, and a batch that fills up.
TEST(InsertBatches, RowsWithGivenIdentitiesGoOutCategoriesFirstThenNodesThenProducts) {
  const std::string category = "INSERT INTO PRODUCTCATEGORY (CATEGORYID, CATEGORYNAME) VALUES (?, ?)";
  const std::string node = "INSERT INTO CATALOGNODE (NODEID, CATEGORYID) VALUES (?, ?)";
  // Held in the reverse order of their references, by every way out.
  const std::function<std::vector<InsertBatches::Statement>(InsertBatches&)> ways[] = {
      [](InsertBatches& b) { return b.TakeAll(); },
      [](InsertBatches& b) { return b.TakeNamedBy("SELECT 1"); },
      [](InsertBatches& b) { return b.TakeNamedBy("SELECT PRICE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = ?"); },
      [](InsertBatches& b) {
        Sent sent;
        // The caller has already held one price, so kBatchRows - 1 more fill the batch exactly.
        // The released statements are in the local Sent and are handed back like the result of a
        // Take call.
        for (std::size_t i = 1; i < InsertBatches::kBatchRows; ++i) HoldRow(b, kPrice, PriceRow(1), sent);
        return sent.statements;
      },
  };
  for (std::size_t way = 0; way < std::size(ways); ++way) {
    SCOPED_TRACE(way);
    InsertBatches batches(InsertBatches::GivenIdentities::Held);
    Sent sent;
    HoldRow(batches, kPrice, PriceRow(1), sent);
    HoldRow(batches, kProduct, ProductRow(1), sent);
    HoldRow(batches, node, {Value(std::int64_t{5}), Value(std::int64_t{9})}, sent);
    HoldRow(batches, category, {Value(std::int64_t{9}), Value("Schrauben")}, sent);
    // Holding alone must not release anything, or the order seen below would not be that of the
    // way being tested.
    ASSERT_TRUE(sent.statements.empty());
    std::vector<std::string> tables;
    for (const auto& statement : ways[way](batches)) tables.push_back(TableOf(statement));
    // At least three, not exactly: "SELECT 1" takes only the three tables with given identities
    // and leaves the price waiting, while the other ways add one or more price statements behind
    // them.
    ASSERT_GE(tables.size(), 3u);
    EXPECT_EQ(tables[0], "PRODUCTCATEGORY");
    EXPECT_EQ(tables[1], "CATALOGNODE");
    EXPECT_EQ(tables[2], "PRODUCT");
    for (std::size_t i = 3; i < tables.size(); ++i) EXPECT_EQ(tables[i], "CATALOGPRODUCTPRICE");
  }
}

// The fixed order costs small statements when one table fills up much faster than another. Knowing
// that the tables do not refer to each other lets a full batch of nodes go alone. It takes both a
// true second argument and a false third one in KnowTiedTables; the other cases keep the
// categories first.
TEST(InsertBatches, WithoutReferencesBetweenThemAFullBatchOfNodesLeavesTheCategoriesWaiting) {
  const std::string category = "INSERT INTO PRODUCTCATEGORY (CATEGORYID, CATEGORYNAME) VALUES (?, ?)";
  const std::string node = "INSERT INTO CATALOGNODE (NODEID, CATEGORYID) VALUES (?, ?)";
  struct Case {
    const char* name;
    std::function<void(InsertBatches&)> know;
    bool categoriesFirst;
  };
  const Case cases[] = {
      {"nothing known", [](InsertBatches&) {}, true},
      {"no references", [](InsertBatches& b) { b.KnowTiedTables({}, true, false); }, false},
      {"a foreign key between them", [](InsertBatches& b) { b.KnowTiedTables({}, true, true); }, true},
      {"a trigger on one of them", [](InsertBatches& b) { b.KnowTiedTables({}, false, false); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InsertBatches batches(InsertBatches::GivenIdentities::Held);
    c.know(batches);
    Sent sent;
    HoldRow(batches, category, {Value(std::int64_t{9}), Value("Schrauben")}, sent);
    HoldRow(batches, kProduct, ProductRow(1), sent);
    // The last of these nodes fills the batch and causes the release, while one category and one
    // product are waiting.
    for (std::size_t i = 1; i <= InsertBatches::kBatchRows; ++i)
      HoldRow(batches, node, {Value(static_cast<std::int64_t>(i)), Value(std::int64_t{9})}, sent);
    ASSERT_FALSE(sent.statements.empty());
    EXPECT_EQ(TableOf(sent.statements.front()), c.categoriesFirst ? "PRODUCTCATEGORY" : "CATALOGNODE");
    // Two statements are the category and the nodes, one is the nodes alone. In neither case does
    // the product go along, since the nodes do not need it.
    EXPECT_EQ(sent.statements.size(), c.categoriesFirst ? 2u : 1u);
    // The other tables' rows still take every table with given identities.
    for (std::size_t i = 1; i < InsertBatches::kBatchRows; ++i) HoldRow(batches, kPrice, PriceRow(1), sent);
    const auto prices = batches.TakeAll();
    EXPECT_TRUE(batches.Empty());
    std::vector<std::string> tables;
    for (const auto& statement : sent.statements) tables.push_back(TableOf(statement));
    for (const auto& statement : prices) tables.push_back(TableOf(statement));
    const auto product = std::find(tables.begin(), tables.end(), "PRODUCT");
    const auto price = std::find(tables.begin(), tables.end(), "CATALOGPRODUCTPRICE");
    ASSERT_NE(product, tables.end());
    // Only the first place of each table is compared. The freedom between categories and nodes
    // must not spread to the prices, which still need their product sent first.
    EXPECT_LT(product, price);
  }
}

// A change of a waiting row cannot run at once, because the database does not have the row yet.
// HoldUpdate keeps it beside the row and answers true; on false the caller has to run the
// statement itself, after taking what waits.
TEST(InsertBatches, AnUpdateOfAHeldRowWaitsWithItAndGoesOutAfterTheRowsInOneStatement) {
  const std::string update = "UPDATE PRODUCT SET PROPERTYGROUPID =? WHERE PRODUCTID=?";
  InsertBatches batches(InsertBatches::GivenIdentities::Held);
  batches.KnowTiedTables({}, true, false);
  Sent sent;
  for (std::int64_t id = 1; id <= 3; ++id) HoldRow(batches, kProduct, ProductRow(id), sent);
  std::vector<InsertBatches::Statement> full;
  // The parameters follow the text, the new value first and the identity second, so this sets
  // group 7 on product 2.
  EXPECT_TRUE(batches.HoldUpdate(update, {Value(std::int64_t{7}), Value(std::int64_t{2})}, full));
  EXPECT_TRUE(batches.HoldUpdate(update, {Value(std::int64_t{8}), Value(std::int64_t{3})}, full));
  // The same row again: the later value stands.
  EXPECT_TRUE(batches.HoldUpdate(update, {Value(std::int64_t{9}), Value(std::int64_t{2})}, full));
  EXPECT_TRUE(full.empty());
  // Not held: a row that does not wait, other values, other statements,
  // the identity column itself.
  const std::pair<const char*, Params> refused[] = {
      {"UPDATE PRODUCT SET PROPERTYGROUPID =? WHERE PRODUCTID=?", {Value(std::int64_t{7}), Value(std::int64_t{99})}},
      {"UPDATE PRODUCT SET PROPERTYGROUPID =? WHERE PRODUCTID=?", {Value("7"), Value(std::int64_t{1})}},
      {"UPDATE PRODUCT SET PROPERTYGROUPID =? WHERE PRODUCTID=?", {Value(), Value(std::int64_t{1})}},
      {"UPDATE PRODUCT SET PROPERTYGROUPID =? WHERE PARTNUMBER=?", {Value(std::int64_t{7}), Value(std::int64_t{1})}},
      {"UPDATE PRODUCT SET PRODUCTID =? WHERE PRODUCTID=?", {Value(std::int64_t{7}), Value(std::int64_t{1})}},
      {"UPDATE PRODUCT SET PROPERTYGROUPID = PROPERTYGROUPID + ? WHERE PRODUCTID=?",
       {Value(std::int64_t{7}), Value(std::int64_t{1})}},
      {"UPDATE PRODUCT SET PROPERTYGROUPID =? WHERE PRODUCTID=? AND DISABLED = 0",
       {Value(std::int64_t{7}), Value(std::int64_t{1})}},
      {"UPDATE MANUFACTURER SET PROPERTYGROUPID =? WHERE PRODUCTID=?", {Value(std::int64_t{7}), Value(std::int64_t{1})}},
  };
  for (const auto& [sql, params] : refused) EXPECT_FALSE(batches.HoldUpdate(sql, params, full)) << sql;
  // Three rows and two changes. The third update replaced the value of the first one and added no
  // entry of its own.
  EXPECT_EQ(batches.Waiting(), 5u);

  // A look-up of the products takes the rows, then the changes.
  const auto taken = batches.TakeNamedBy("SELECT PROPERTYGROUPID FROM PRODUCT WHERE PRODUCTID = ?");
  ASSERT_EQ(taken.size(), 3u);  // the products in two statements (two rows, one), then the changes
  EXPECT_EQ(TableOf(taken[0]), "PRODUCT");
  EXPECT_EQ(TableOf(taken[1]), "PRODUCT");
  EXPECT_EQ(taken[2].sql,
            "UPDATE PRODUCT SET PROPERTYGROUPID = v.c FROM (VALUES (CAST(? AS BIGINT), CAST(? AS BIGINT)),"
            "(CAST(? AS BIGINT), CAST(? AS BIGINT))) AS v (k, c) WHERE PRODUCT.PRODUCTID = v.k");
  // The pairs are turned round, identity before value, to fit v (k, c). Product 2 keeps its first
  // place but carries the later value 9, and product 3 follows with 8. One pair to a row matters,
  // as a join with two matches would leave the result open.
  EXPECT_EQ(Flattened({taken[2]}), (std::vector<std::int64_t>{2, 9, 3, 8}));
  EXPECT_TRUE(batches.Empty());
  // Sent rows are not held: their changes run as written.
  EXPECT_FALSE(batches.HoldUpdate(update, {Value(std::int64_t{7}), Value(std::int64_t{1})}, full));

  // Only where the database keeps the rows apart, and only for rows with
  // given identities.
  {
    // A trigger or rule on the products may need to see the update as it was written, so a false
    // second argument refuses it although the row waits.
    InsertBatches hooked(InsertBatches::GivenIdentities::Held);
    hooked.KnowTiedTables({}, false, false);
    Sent more;
    HoldRow(hooked, kProduct, ProductRow(1), more);
    EXPECT_FALSE(hooked.HoldUpdate(update, {Value(std::int64_t{7}), Value(std::int64_t{1})}, full));
    InsertBatches notHeld;
    notHeld.KnowTiedTables({}, true, false);
    EXPECT_FALSE(notHeld.HoldUpdate(update, {Value(std::int64_t{7}), Value(std::int64_t{1})}, full));
  }
}

// One insert that asks for its new identity and the form it takes once the caller supplies that
// identity. The table and identity names are expected in the letter case of the text, not in upper
// case.
struct GivenIdentityCase {
  const char* sql;
  const char* expected;  // "" when the text is not such an insert
  const char* table;
  const char* identity;
};

// The identity goes first in the column list and a placeholder first in the tuple; the rest of the
// text keeps its spacing and RETURNING is cut off. Where the place of the new column or the
// meaning of the text is in doubt, the insert is not rewritten and keeps reading its identity
// back.
TEST(InsertBatches, WithGivenIdentityPutsTheIdentityFirstOnlyForPlainSingleRowInserts) {
  const GivenIdentityCase cases[] = {
      {"INSERT INTO PRODUCT (PARTNUMBER, VERSION) VALUES (?, ?) RETURNING PRODUCTID",
       "INSERT INTO PRODUCT (PRODUCTID, PARTNUMBER, VERSION) VALUES (?, ?, ?)", "PRODUCT", "PRODUCTID"},
      {"insert into product (partnumber) values (?) returning productid",
       "insert into product (productid, partnumber) values (?, ?)", "product", "productid"},
      {"INSERT INTO Product (PartNumber) VALUES (?) RETURNING ProductId",
       "INSERT INTO Product (ProductId, PartNumber) VALUES (?, ?)", "Product", "ProductId"},
      {"INSERT  INTO   PRODUCT(PARTNUMBER,VERSION)VALUES(?,?)   RETURNING   PRODUCTID  ",
       "INSERT  INTO   PRODUCT(PRODUCTID, PARTNUMBER,VERSION)VALUES(?, ?,?)", "PRODUCT", "PRODUCTID"},
      {"INSERT INTO PRODUCT\n  (PARTNUMBER)\n  VALUES (?)\n  RETURNING PRODUCTID\n",
       "INSERT INTO PRODUCT\n  (PRODUCTID, PARTNUMBER)\n  VALUES (?, ?)", "PRODUCT", "PRODUCTID"},
      {"INSERT INTO PRODUCT (PARTNUMBER, DISABLED) VALUES (?, COALESCE(?, 0)) RETURNING PRODUCTID",
       "INSERT INTO PRODUCT (PRODUCTID, PARTNUMBER, DISABLED) VALUES (?, ?, COALESCE(?, 0))", "PRODUCT", "PRODUCTID"},
      // a column whose name holds the key words
      {"INSERT INTO PRODUCT (RETURNING_NOTE, VALUES_SEEN) VALUES (?, ?) RETURNING PRODUCTID",
       "INSERT INTO PRODUCT (PRODUCTID, RETURNING_NOTE, VALUES_SEEN) VALUES (?, ?, ?)", "PRODUCT", "PRODUCTID"},
      // any table: the connection decides which it gives identities to
      {"INSERT INTO CATALOG (CATALOGNAME) VALUES (?) RETURNING CATALOGID",
       "INSERT INTO CATALOG (CATALOGID, CATALOGNAME) VALUES (?, ?)", "CATALOG", "CATALOGID"},
      // nothing to read back
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?)", "", "", ""},
      // no column list: the identity's place is not known
      {"INSERT INTO PRODUCT VALUES (?, ?) RETURNING PRODUCTID", "", "", ""},
      {"INSERT INTO PRODUCT DEFAULT VALUES RETURNING PRODUCTID", "", "", ""},
      // more than the identity read back, or not the column itself
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING PRODUCTID, PARTNUMBER", "", "", ""},
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING PRODUCTID + 1", "", "", ""},
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING (PRODUCTID)", "", "", ""},
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING *", "", "", ""},
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING", "", "", ""},
      // quotes: a literal or a quoted name
      {"INSERT INTO PRODUCT (PARTNUMBER, VERSION) VALUES (?, '1.0') RETURNING PRODUCTID", "", "", ""},
      {"INSERT INTO \"PRODUCT\" (PARTNUMBER) VALUES (?) RETURNING PRODUCTID", "", "", ""},
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING \"PRODUCTID\"", "", "", ""},
      // a second statement, before or after
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING PRODUCTID; DELETE FROM PRODUCT", "", "", ""},
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING PRODUCTID;", "", "", ""},
      {"DELETE FROM PRODUCT; INSERT INTO PRODUCT (PARTNUMBER) VALUES (?) RETURNING PRODUCTID", "", "", ""},
      // not one VALUES tuple
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (?), (?) RETURNING PRODUCTID", "", "", ""},
      {"INSERT INTO PRODUCT (PARTNUMBER) SELECT PARTNUMBER FROM PRODUCT RETURNING PRODUCTID", "", "", ""},
      {"INSERT INTO PRODUCT (PARTNUMBER) VALUES (? RETURNING PRODUCTID", "", "", ""},
      {"UPDATE PRODUCT SET PARTNUMBER = ? RETURNING PRODUCTID", "", "", ""},
      // the caller gives the identity itself: it is answered as given
      {"INSERT INTO PRODUCT (PRODUCTID, PARTNUMBER) VALUES (?, ?) RETURNING PRODUCTID", "", "", ""},
      {"INSERT INTO PRODUCT (PARTNUMBER, productid) VALUES (?, ?) RETURNING PRODUCTID", "", "", ""},
  };
  for (const GivenIdentityCase& c : cases) {
    // Both names are outputs. The starting words make a call that rewrites the text without
    // setting them fail the comparisons below.
    std::string table = "unchanged", identity = "unchanged";
    const std::string given = InsertBatches::WithGivenIdentity(c.sql, table, identity);
    EXPECT_EQ(given, c.expected) << c.sql;
    // A refused text has no names to compare, so its case ends here.
    if (given.empty()) continue;
    EXPECT_EQ(table, c.table) << c.sql;
    EXPECT_EQ(identity, c.identity) << c.sql;
    // The result is a row the batches hold, with one more value.
    std::size_t placeholders = 0;
    // Counted in the original text, since the rewritten one has exactly one more: PARTNUMBER and
    // VERSION give 2, and MayHold is asked about 3 values.
    for (char ch : std::string(c.sql)) placeholders += ch == '?' ? 1 : 0;
    // The comparison respects letter case, so the cases written as product and Product skip this
    // step, as does CATALOG.
    if (std::string(c.table) == "PRODUCT") {
      InsertBatches held(InsertBatches::GivenIdentities::Held);
      EXPECT_TRUE(held.MayHold(given, placeholders + 1)) << given;
    }
  }
}

// A statement may carry at most kMaxValues values, so a wide table must go out with fewer rows at
// a time. The test builds inserts of many widths, for a table with given identities and for one
// without, and follows each row from Hold to the released statement.
TEST(InsertBatches, RowsPerStatementShrinkSoThatNoStatementExceedsTheValueLimit) {
  const std::size_t columnCounts[] = {1, 2, 3, 7, 8, 9, 17, 18, 31, 64, 100, 513, 1024, 2048};
  // More than a full batch, so that Hold releases some rows by itself and TakeAll the tail; both
  // ways have to respect the limit.
  const std::size_t heldRows = InsertBatches::kBatchRows + 45;
  for (const bool products : {false, true}) {
    for (const std::size_t columns : columnCounts) {
      const std::string table = products ? "PRODUCT" : "PRODUCTPROPVALUE";
      std::string sql = "INSERT INTO " + table + " (";
      std::string tuple;
      // Three columns give the list C0, C1, C2 and the tuple ?, ?, ? with commas only between the
      // entries.
      for (std::size_t i = 0; i < columns; ++i) {
        sql += (i ? ", C" : "C") + std::to_string(i);
        tuple += i ? ", ?" : "?";
      }
      sql += ") VALUES (" + tuple + ")";
      SCOPED_TRACE(table + " with " + std::to_string(columns) + " values a row");
      // PRODUCT may wait only under Held, so the mode has to follow the table or MayHold would
      // refuse the insert.
      InsertBatches batches(products ? InsertBatches::GivenIdentities::Held : InsertBatches::GivenIdentities::NotHeld);
      ASSERT_TRUE(batches.MayHold(sql, columns));
      Sent sent;
      for (std::size_t row = 0; row < heldRows; ++row) {
        Params values(columns, Value(std::int64_t{0}));
        // The first value numbers the row, and the rest are zeros. The numbers are what the loop
        // below compares to find a lost, doubled or misplaced row.
        values.front() = Value(static_cast<std::int64_t>(row));
        HoldRow(batches, sql, std::move(values), sent);
      }
      for (auto& statement : batches.TakeAll()) sent.statements.push_back(std::move(statement));
      std::size_t rows = 0, largest = 0;
      std::int64_t expectedFirst = 0;
      for (const auto& statement : sent.statements) {
        ASSERT_GT(statement.rows, 0u);
        EXPECT_LE(statement.values.size(), InsertBatches::kMaxValues) << statement.rows << " rows";
        // This has to hold before the loop reads values[row * columns], which would otherwise run
        // past the end.
        ASSERT_EQ(statement.values.size(), statement.rows * columns);
        EXPECT_EQ(statement.sql, InsertBatches::MultiRowText(sql, statement.rows));
        // expectedFirst is not reset between statements, so the numbering must run on from one
        // statement into the next, including from those Hold released to those of TakeAll.
        for (std::size_t row = 0; row < statement.rows; ++row)
          EXPECT_EQ(AsInteger(statement.values[row * columns]), expectedFirst++);
        rows += statement.rows;
        largest = std::max(largest, statement.rows);
      }
      EXPECT_EQ(rows, heldRows);
      // Not needlessly small either: twice the rows would pass the limit.
      EXPECT_TRUE(largest == InsertBatches::kBatchRows || 2 * largest * columns > InsertBatches::kMaxValues)
          << largest << " rows to a statement";
    }
  }
}

}  // namespace
}  // namespace zorvan::db

namespace zorvan::db {
namespace {

// The request takes the address of its column list, so the empty list lives at namespace scope and
// outlasts the requests built by DeleteOf.
const std::vector<std::string> kNoColumns;

WriteRequest DeleteOf(std::string_view table, std::string_view key) {
  return WriteRequest{WriteRequest::Kind::Delete, table, &kNoColumns, key};
}

// A held delete passes the table's waiting rows only where it cannot reach
// them; it goes out before them, with the other products' deletes.
TEST(InsertBatches, HeldDeletesGoBeforeTheRowsTheyCannotReach) {
  // Deleting and inserting the same product's prices is the usual way of rewriting them, and the
  // order between the two must survive. If the delete of product 7 went ahead of a waiting row of
  // product 7, the old row would go and the new one stay; the other way round both are gone.
  const std::string price = "INSERT INTO CATALOGPRODUCTPRICE(PRODUCTID, PRICE) VALUES(?, ?)";
  struct Case {
    const char* name;
    std::vector<std::int64_t> heldProducts;  // of the waiting price rows
    std::int64_t deleted;
    bool sentBefore;  // the waiting rows go out before the delete is held
  };
  const Case cases[] = {
      {"no rows wait", {}, 7, false},
      {"rows of other products wait", {1, 2}, 7, false},
      {"a row of the product waits", {1, 7}, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InsertBatches batches;
    std::vector<InsertBatches::Statement> before, full;
    // Each row gets the product from the list and the same price, so the product identity alone
    // decides whether the delete can reach it.
    for (std::int64_t product : c.heldProducts) batches.Hold(price, {Value(product), Value(1.5)}, before, full);
    ASSERT_TRUE(batches.HoldDelete(DeleteOf("CATALOGPRODUCTPRICE", "PRODUCTID"), {Value(c.deleted)}, before, full));
    // Checked before the second delete, so that only the first one can have filled before.
    EXPECT_EQ(!before.empty(), c.sentBefore);
    // Product 9 never waits, so this delete joins the first one and both keys end up in one IN
    // list.
    ASSERT_TRUE(batches.HoldDelete(DeleteOf("CATALOGPRODUCTPRICE", "PRODUCTID"), {Value(std::int64_t{9})}, before,
                                   full));
    const auto rest = batches.TakeNamedBy("SELECT PRICE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=?");
    ASSERT_FALSE(rest.empty());
    if (c.sentBefore) {
      EXPECT_EQ(rest.front().sql, "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID IN (?, ?)");
      EXPECT_EQ(rest.size(), 1u);
    } else {
      const std::vector<std::int64_t> keys{c.deleted, 9};
      EXPECT_EQ(rest.front().sql, "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID IN (?, ?)");
      EXPECT_EQ(rest.front().values, (Params{Value(keys[0]), Value(keys[1])}));
      // Where products 1 and 2 waited, their two rows follow the delete as one insert statement;
      // with no rows waiting the delete stands alone.
      EXPECT_EQ(rest.size(), c.heldProducts.empty() ? 1u : 2u);
    }
    EXPECT_TRUE(batches.Empty());
  }
}

// The refused requests come first and must leave no trace, so Empty can be checked after them. A
// text value "1" is turned away where the integer 1 would be held, and so is a request of kind
// Update.
TEST(InsertBatches, OnlyDeletesOfOneIntegerFromTheHeldTablesWait) {
  InsertBatches batches;
  std::vector<InsertBatches::Statement> before, full;
  EXPECT_FALSE(batches.HoldDelete(DeleteOf("PRODUCT", "PRODUCTID"), {Value(std::int64_t{1})}, before, full));
  EXPECT_FALSE(batches.HoldDelete(DeleteOf("WAITING", "PRODUCTID"), {Value(std::int64_t{1})}, before, full));
  EXPECT_FALSE(batches.HoldDelete(DeleteOf("PRODUCTPROPVALUE", "PRODUCTID"), {Value("1")}, before, full));
  EXPECT_FALSE(batches.HoldDelete(DeleteOf("PRODUCTPROPVALUE", ""), {Value(std::int64_t{1})}, before, full));
  const WriteRequest update{WriteRequest::Kind::Update, "PRODUCTPROPVALUE", nullptr, "PRODUCTID"};
  EXPECT_FALSE(batches.HoldDelete(update, {Value(std::int64_t{1})}, before, full));
  EXPECT_TRUE(batches.Empty());

  // A delete by another column sends those waiting first; a delete that is
  // not held (the product's own row) takes everything.
  ASSERT_TRUE(batches.HoldDelete(DeleteOf("ALTERNATIVEPRODUCTS", "ORIGINALPRODUCT"), {Value(std::int64_t{1})},
                                 before, full));
  // The two deletes use different columns and cannot share an IN list. Holding this one therefore
  // sends the first through before, where its list has a single key.
  ASSERT_TRUE(batches.HoldDelete(DeleteOf("ALTERNATIVEPRODUCTS", "ALTERNATIVEPRODUCT"), {Value(std::int64_t{2})},
                                 before, full));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].sql, "DELETE FROM ALTERNATIVEPRODUCTS WHERE ORIGINALPRODUCT IN (?)");
  ASSERT_TRUE(batches.HoldDelete(DeleteOf("PRODUCTPROPVALUE", "PRODUCTID"), {Value(std::int64_t{2})}, before, full));
  // Two deletes wait here, by ALTERNATIVEPRODUCT and from PRODUCTPROPVALUE. The statement names
  // neither table, yet both must go first, as they may remove rows that refer to the product.
  EXPECT_EQ(batches.TakeNamedBy("DELETE FROM PRODUCT WHERE PRODUCTID=?").size(), 2u);
  EXPECT_TRUE(batches.Empty());

  // Deletes fill a batch as inserts do: kBatchRows different keys go to full as one statement with
  // as many values.
  for (std::size_t i = 0; i < InsertBatches::kBatchRows; ++i)
    batches.HoldDelete(DeleteOf("PRODUCTPROPVALUE", "PRODUCTID"), {Value(static_cast<std::int64_t>(i))}, before, full);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].values.size(), InsertBatches::kBatchRows);
  EXPECT_TRUE(batches.Empty());
}

// A backend may send an insert batch in a form of its own (COPY, say): the
// batch names its table and columns, and its values are the rows one after
// the other in the order of those columns. Deletes and updates name their
// table; their statement is the only form.
TEST(InsertBatches, EachBatchSaysWhatItIsForABackendThatSendsItItsOwnWay) {
  const std::string placement = "INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) VALUES (?, ?)";
  InsertBatches batches;
  std::vector<InsertBatches::Statement> before, full;
  // Product 9 is not among the products 1 to 4 placed below, so the delete can wait in front of
  // the inserts and nothing is released early.
  ASSERT_TRUE(batches.HoldDelete(DeleteOf("PRODUCTSBYCATEGORY", "PRODUCTID"), {Value(std::int64_t{9})}, before, full));
  for (std::int64_t i = 1; i <= 4; ++i) batches.Hold(placement, {Value(i), Value(i * 10)}, before, full);
  ASSERT_TRUE(before.empty() && full.empty());
  // Deletes come out before the inserts of the same table. The four rows make one power-of-two
  // piece, hence two batches in all.
  const std::vector<InsertBatches::Statement> sent = batches.TakeAll();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].kind, HeldBatch::Kind::Delete);
  EXPECT_EQ(sent[0].table, "PRODUCTSBYCATEGORY");
  EXPECT_EQ(sent[0].values, (Params{Value(std::int64_t{9})}));
  EXPECT_EQ(sent[1].kind, HeldBatch::Kind::Insert);
  EXPECT_EQ(sent[1].table, "PRODUCTSBYCATEGORY");
  EXPECT_EQ(sent[1].columns, (std::vector<std::string>{"PRODUCTID", "CATEGORYID"}));
  EXPECT_EQ(sent[1].rows, 4u);
  EXPECT_EQ(Flattened({sent[1]}), (std::vector<std::int64_t>{1, 10, 2, 20, 3, 30, 4, 40}));

  // The change of a held product's row, with its identity given.
  InsertBatches given(InsertBatches::GivenIdentities::Held);
  given.KnowTiedTables({}, true, false);
  const std::string product = "INSERT INTO PRODUCT (PRODUCTID, PARTNUMBER) VALUES (?, ?)";
  ASSERT_TRUE(given.MayHold(product, 2));
  given.Hold(product, {Value(std::int64_t{5}), Value(std::string("A-1"))}, before, full);
  // PROPGROUPID is not a column of the held insert, so the value cannot be put into the row and
  // the change becomes a batch of kind Update behind it.
  ASSERT_TRUE(given.HoldUpdate("UPDATE PRODUCT SET PROPGROUPID = ? WHERE PRODUCTID = ?",
                               {Value(std::int64_t{70}), Value(std::int64_t{5})}, full));
  const std::vector<InsertBatches::Statement> products = given.TakeAll();
  ASSERT_EQ(products.size(), 2u);
  EXPECT_EQ(products[0].kind, HeldBatch::Kind::Insert);
  EXPECT_EQ(products[0].table, "PRODUCT");
  EXPECT_EQ(products[0].columns, (std::vector<std::string>{"PRODUCTID", "PARTNUMBER"}));
  EXPECT_EQ(products[1].kind, HeldBatch::Kind::Update);
  EXPECT_EQ(products[1].table, "PRODUCT");
}

// For a backend that sends new rows whole (COPY), a table's rows wait far
// longer than a statement's worth and go out as one batch without text, in
// their order, after the products they refer to; an insert that is not one
// placeholder per column still goes out as statements.
TEST(InsertBatches, RowsSentWholeWaitLongerAndGoOutAsOneBatch) {
  // RowsSent::Whole changes the size at which a table's rows are released and the form they take.
  // The products are waiting with given identities, so the order between the tables can be seen as
  // well.
  InsertBatches batches(InsertBatches::GivenIdentities::Held, InsertBatches::RowsSent::Whole);
  batches.KnowTiedTables({}, true, false);
  Sent sent;
  // Three batches' worth and a few more: in the form of statements, full batches would already
  // have been released while these rows were being held.
  const std::size_t rows = InsertBatches::kBatchRows * 3 + 5;
  for (std::size_t i = 1; i <= rows; ++i) {
    // Products and prices alternate on the way in and yet come out as one batch for each table.
    HoldRow(batches, kProduct, ProductRow(static_cast<std::int64_t>(i)), sent);
    HoldRow(batches, kPrice, PriceRow(static_cast<std::int64_t>(i)), sent);
  }
  EXPECT_TRUE(sent.statements.empty());
  const std::vector<InsertBatches::Statement> taken = batches.TakeAll();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].table, "PRODUCT");
  EXPECT_EQ(taken[1].table, "CATALOGPRODUCTPRICE");
  for (const auto& statement : taken) {
    EXPECT_EQ(statement.kind, HeldBatch::Kind::Insert);
    EXPECT_EQ(statement.rows, rows);
    EXPECT_EQ(statement.values.size(), rows * 2);
    EXPECT_TRUE(statement.sql.empty());
    EXPECT_EQ(statement.columns.size(), 2u);
  }
  // The last row starts at 2 * (rows - 1), as each row has two values. Finding the last product
  // identity there shows that the rows kept their order to the end.
  EXPECT_EQ(AsInteger(taken[1].values[2 * (rows - 1)]), static_cast<std::int64_t>(rows));

  // A full batch goes out at once, and alone.
  for (std::size_t i = 0; i < InsertBatches::kWholeBatchRows; ++i) HoldRow(batches, kPlacement, PriceRow(1), sent);
  ASSERT_EQ(sent.statements.size(), 1u);
  EXPECT_EQ(sent.statements[0].rows, InsertBatches::kWholeBatchRows);
  EXPECT_TRUE(batches.Empty());

  const std::string computed = "INSERT INTO ALTERNATIVEPRODUCTS (A) VALUES (COALESCE(?, 0))";
  // COALESCE is evaluated by the database, so the bare values would not be the row. Such rows are
  // written as text in pieces of 2 and 1, and the single row uses its text unchanged.
  for (std::int64_t i = 0; i < 3; ++i) HoldRow(batches, computed, {Value(i)}, sent);
  const std::vector<InsertBatches::Statement> pieces = batches.TakeAll();
  ASSERT_EQ(pieces.size(), 2u);  // 2 + 1 rows
  EXPECT_EQ(pieces[0].sql, InsertBatches::MultiRowText(computed, 2));
  EXPECT_EQ(pieces[1].sql, computed);
}

// Rows held for several statements go out in full statements of the
// table's size, products first.
TEST(InsertBatches, RowsHeldForSeveralStatementsGoOutInFullStatements) {
  constexpr std::size_t kStatements = 4;
  InsertBatches batches(InsertBatches::GivenIdentities::Held, InsertBatches::RowsSent::InStatements, kStatements);
  batches.KnowTiedTables({}, true, false);
  Sent sent;
  HoldRow(batches, kProduct, ProductRow(1), sent);
  // Starts at 1, so that the waiting prices are one short of four full batches and nothing is
  // released yet.
  for (std::size_t i = 1; i < kStatements * InsertBatches::kBatchRows; ++i) HoldRow(batches, kPrice, PriceRow(1), sent);
  EXPECT_TRUE(sent.statements.empty());
  // This price completes the fourth batch and releases the whole stock: one statement with the
  // product and four with kBatchRows prices each.
  HoldRow(batches, kPrice, PriceRow(1), sent);
  ASSERT_EQ(sent.statements.size(), 1 + kStatements);
  EXPECT_EQ(TableOf(sent.statements[0]), "PRODUCT");
  for (std::size_t i = 1; i <= kStatements; ++i) {
    EXPECT_EQ(sent.statements[i].rows, InsertBatches::kBatchRows);
    EXPECT_EQ(sent.statements[i].sql, InsertBatches::MultiRowText(kPrice, InsertBatches::kBatchRows));
  }
  EXPECT_TRUE(batches.Empty());
}

// Where the held row's insert gives the column an update sets, the row
// itself takes the value: one insert, no update, the later value standing.
TEST(InsertBatches, AChangeOfAColumnTheHeldInsertGivesIsMadeInTheRow) {
  const std::string product = "INSERT INTO PRODUCT (PRODUCTID, PARTNUMBER, PROPERTYGROUPID) VALUES (?, ?, ?)";
  const std::string update = "UPDATE PRODUCT SET PROPERTYGROUPID =? WHERE PRODUCTID=?";
  // Both forms of sending are tried, because the change is made in the held values before their
  // form is chosen.
  for (const auto sentAs : {InsertBatches::RowsSent::InStatements, InsertBatches::RowsSent::Whole}) {
    InsertBatches batches(InsertBatches::GivenIdentities::Held, sentAs);
    batches.KnowTiedTables({}, true, false);
    Sent sent;
    // The group is given as null here. What counts is that the insert names PROPERTYGROUPID at
    // all, so there is a place for the later value.
    for (std::int64_t id = 1; id <= 3; ++id) HoldRow(batches, product, {Value(id), Value("P"), Value()}, sent);
    std::vector<InsertBatches::Statement> full;
    EXPECT_TRUE(batches.HoldUpdate(update, {Value(std::int64_t{7}), Value(std::int64_t{2})}, full));
    EXPECT_TRUE(batches.HoldUpdate(update, {Value(std::int64_t{8}), Value(std::int64_t{3})}, full));
    EXPECT_TRUE(batches.HoldUpdate(update, {Value(std::int64_t{9}), Value(std::int64_t{2})}, full));
    EXPECT_TRUE(full.empty());
    // The three changes went into the rows and add nothing to the count; kept apart, two of them
    // would be waiting as well.
    EXPECT_EQ(batches.Waiting(), 3u);
    const std::vector<InsertBatches::Statement> taken = batches.TakeAll();
    std::vector<Value> groups;
    for (const auto& statement : taken) {
      EXPECT_EQ(statement.kind, HeldBatch::Kind::Insert);
      // Each row has three values with the group as the third, so it stands at 2, 5, 8 of a
      // statement. Starting at 2 again in each statement works because rows are never split
      // between statements.
      for (std::size_t i = 2; i < statement.values.size(); i += 3) groups.push_back(statement.values[i]);
    }
    // Product 1 was not changed and stays null, product 2 has the later 9 instead of 7, and
    // product 3 has 8.
    EXPECT_EQ(groups, (std::vector<Value>{Value(), Value(std::int64_t{9}), Value(std::int64_t{8})}));
  }
}

// The change of a row that does not wait (a product rewritten by an update
// of products) waits too: after the changes of waiting rows, many rows to a
// statement whose first branch gives the values their columns' types, and
// one change of a row to a statement.
TEST(InsertBatches, ChangesOfRowsThatDoNotWaitGoOutManyToAStatement) {
  // The request points to this list, so it must live as long as the request. Its order is also
  // that of the placeholders, with the key as the last parameter.
  const std::vector<std::string> columns{"PARTNUMBER", "QUANTITY"};
  const Request rewrite{Request::Kind::Update, "PRODUCT", &columns, "PRODUCTID"};
  const std::string sql = "UPDATE PRODUCT SET PARTNUMBER = ?, QUANTITY = ? WHERE PRODUCTID = ?";
  InsertBatches batches(InsertBatches::GivenIdentities::Held);
  batches.KnowTiedTables({}, true, false);
  Sent sent;
  // Product 7 is a waiting row, in contrast to the products 1 to 3 changed below, which are taken
  // to be in the database already.
  HoldRow(batches, kProduct, ProductRow(7), sent);
  std::vector<InsertBatches::Statement> before, full;
  for (std::int64_t id = 1; id <= 3; ++id)
    ASSERT_TRUE(
        batches.HoldRowChange(sql, rewrite, {Value("P" + std::to_string(id)), Value(), Value(id)}, before, full));
  EXPECT_TRUE(before.empty() && full.empty());
  // One held product and three changes.
  EXPECT_EQ(batches.Waiting(), 4u);

  // Not held: the row waits (its changes go with it), another key, the
  // identity among the columns, a table without given identities, an
  // identity that is no integer, a text that is not one placeholder per column.
  const std::vector<std::string> identity{"PRODUCTID"};
  const std::vector<std::string> price{"PRICE"};
  const struct {
    const char* sql;
    Request request;
    Params params;
  } refused[] = {
      {sql.c_str(), rewrite, {Value("P"), Value(), Value(std::int64_t{7})}},
      {"UPDATE PRODUCT SET PARTNUMBER = ?, QUANTITY = ? WHERE VERSION = ?",
       {Request::Kind::Update, "PRODUCT", &columns, "VERSION"}, {Value("P"), Value(), Value(std::int64_t{1})}},
      {"UPDATE PRODUCT SET PRODUCTID = ? WHERE PRODUCTID = ?",
       {Request::Kind::Update, "PRODUCT", &identity, "PRODUCTID"},
       {Value(std::int64_t{2}), Value(std::int64_t{1})}},
      {"UPDATE CATALOGPRODUCTPRICE SET PRICE = ? WHERE PRICEID = ?",
       {Request::Kind::Update, "CATALOGPRODUCTPRICE", &price, "PRICEID"}, {Value(1.5), Value(std::int64_t{1})}},
      {sql.c_str(), rewrite, {Value("P"), Value(), Value("1")}},
      {"UPDATE PRODUCT SET PARTNUMBER = ?, QUANTITY = COALESCE(?, 0) WHERE PRODUCTID = ?", rewrite,
       {Value("P"), Value(), Value(std::int64_t{1})}},
  };
  // None of the refusals may release or alter anything, which the check of before and full and the
  // later contents of the statements confirm.
  for (const auto& c : refused) EXPECT_FALSE(batches.HoldRowChange(c.sql, c.request, c.params, before, full)) << c.sql;
  {
    InsertBatches hooked(InsertBatches::GivenIdentities::Held);
    hooked.KnowTiedTables({}, false, false);
    EXPECT_FALSE(hooked.HoldRowChange(sql, rewrite, {Value("P"), Value(), Value(std::int64_t{1})}, before, full));
  }
  EXPECT_TRUE(before.empty() && full.empty());

  // The same row again: the changes before it go first, in their order.
  ASSERT_TRUE(batches.HoldRowChange(sql, rewrite, {Value("again"), Value(std::int64_t{4}), Value(std::int64_t{2})},
                                    before, full));
  ASSERT_EQ(before.size(), 2u);  // 2 + 1 rows
  EXPECT_EQ(before[0].kind, HeldBatch::Kind::Update);
  EXPECT_EQ(before[0].rows, 2u);
  // The branch with WHERE 1 = 0 adds no row. It lets the placeholders take the types of the real
  // columns, which matters for a value that is null.
  EXPECT_EQ(before[1].sql,
            "UPDATE PRODUCT SET PARTNUMBER = v.z1, QUANTITY = v.z2 FROM (SELECT PRODUCTID, PARTNUMBER, QUANTITY "
            "FROM PRODUCT WHERE 1 = 0 UNION ALL SELECT ?, ?, ?) AS v (k, z1, z2) WHERE PRODUCT.PRODUCTID = v.k");
  // The key moves from the last place to the first to match v (k, z1, z2): the parameters ("P3",
  // null, 3) become (3, "P3", null).
  EXPECT_EQ(before[1].values, (Params{Value(std::int64_t{3}), Value("P3"), Value()}));
  // A look-up of the products takes the held product, then the change.
  const auto taken = batches.TakeNamedBy("SELECT PARTNUMBER FROM PRODUCT WHERE PRODUCTID = ?");
  // Product 7 stayed behind when the earlier changes were released and goes out only now, ahead of
  // the change that was held last.
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(TableOf(taken[0]), "PRODUCT");
  EXPECT_EQ(taken[1].kind, HeldBatch::Kind::Update);
  EXPECT_EQ(taken[1].values, (Params{Value(std::int64_t{2}), Value("again"), Value(std::int64_t{4})}));
  EXPECT_TRUE(batches.Empty());
}

}  // namespace
}  // namespace zorvan::db
