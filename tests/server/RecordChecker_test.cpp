// The record checker's one rule on both backends: a product that another
// product names as its alternative may not be deleted.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/RecordChecker.h"
#include "server/Schema.h"
#include "support/Backends.h"

namespace zorvan::testsupport {
namespace {

class RecordCheckerTest : public BackendTest {};

// With only the catalog part created, four products cover the ways a product can stand in
// ALTERNATIVEPRODUCTS: as the original of a pair, as its alternative, as both at once, and in no
// row.
TEST_P(RecordCheckerTest, AnswersByAlternativeReferences) {
  ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  server::CreateSchema(*connection, server::DatabasePart::Catalog);
  std::vector<std::int64_t> ids;
  for (const char* part : {"REFERRER", "TARGET", "SELF", "LONE"}) {
    const auto rows = connection->Query(
        connection->Dialect().InsertReturningIdentity("PRODUCT", {"PARTNUMBER"}, "PRODUCTID"), {std::string(part)});
    ids.push_back(db::AsInteger(rows.rows.at(0).at(0)));
  }
  // The ids come back in the order of the part numbers in the loop above, so ids[1] is the product
  // inserted as TARGET.
  const auto referrer = ids[0], target = ids[1], self = ids[2], lone = ids[3];
  const char* insert = "INSERT INTO ALTERNATIVEPRODUCTS (ORIGINALPRODUCT, ALTERNATIVEPRODUCT) VALUES (?, ?)";
  // REFERRER is the original and TARGET its alternative, so TARGET alone is held by another
  // product. The next row pairs SELF with itself, which must not hold it.
  connection->Execute(insert, {referrer, target});
  connection->Execute(insert, {self, self});

  struct Case {
    const char* what;
    std::string table;
    std::vector<std::string> columns;
    std::vector<db::Value> values;
    Result code;
    bool mayDelete;
  };
  // A key that matches no row and a table other than PRODUCT both answer S_OK with deletion
  // allowed. A malformed request answers E_INVALIDARG with deletion refused.
  const Case cases[] = {
      {"named as alternative by another product", "PRODUCT", {"PRODUCTID"}, {target}, S_OK, false},
      {"only names others", "PRODUCT", {"PRODUCTID"}, {referrer}, S_OK, true},
      {"names itself only", "PRODUCT", {"PRODUCTID"}, {self}, S_OK, true},
      {"no references at all", "PRODUCT", {"PRODUCTID"}, {lone}, S_OK, true},
      {"not there", "PRODUCT", {"PRODUCTID"}, {std::int64_t{999999}}, S_OK, true},
      {"key value as text", "PRODUCT", {"PRODUCTID"}, {std::to_string(target)}, S_OK, false},
      {"another table", "CATALOG", {"CATALOGID"}, {std::int64_t{1}}, S_OK, true},
      {"lists of different lengths", "PRODUCT", {"PRODUCTID"}, {}, E_INVALIDARG, false},
      {"another key column", "PRODUCT", {"PARTNUMBER"}, {std::string("TARGET")}, E_INVALIDARG, false},
      {"NULL key", "PRODUCT", {"PRODUCTID"}, {db::Value{}}, E_INVALIDARG, false},
      {"no table", "", {}, {}, E_INVALIDARG, false},
  };
  for (const auto& c : cases) {
    // The result starts as the opposite of the expected answer, so a call that leaves it unwritten
    // fails the second check. This also shows that the E_INVALIDARG cases set it to false
    // themselves.
    bool result = !c.mayDelete;
    EXPECT_EQ(server::CanDeleteRecord(*connection, c.table, c.columns, c.values, result), c.code) << c.what;
    EXPECT_EQ(result, c.mayDelete) << c.what;
  }
}

// No schema is created here, so the checker meets a database without its tables. It must turn that
// into E_FAIL and overwrite the preset true with false, not let a database exception out.
TEST_P(RecordCheckerTest, DatabaseWithoutTheTableCannotAnswer) {
  ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  bool result = true;
  EXPECT_EQ(server::CanDeleteRecord(*connection, "PRODUCT", {"PRODUCTID"}, {std::int64_t{1}}, result), E_FAIL);
  EXPECT_FALSE(result);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordCheckerTest, AllBackends(), BackendParamName);

}  // namespace
}  // namespace zorvan::testsupport
