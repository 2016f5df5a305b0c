// zorvan-admin catalog remove: a loaded catalog taken back leaves the
// databases as they were without it, apart from the supplier-wide rows that
// other catalogs share; a product another product names as its alternative
// is disabled, not deleted.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/Backends.h"
#include "support/ScratchFolder.h"
#include "support/ServerFixture.h"

namespace zorvan::testsupport {
namespace {

const char* kSupplier = "Kontorwaren Beispiel GmbH";
const char* kDuns = "314159265";

std::string Sample() { return ReadFile(std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml"); }

// The sample as the supplier's next catalog: another id and version, so
// that its products are rows of their own.
std::string NextYearsSample() {
  std::string document = Sample();
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"<CATALOG_ID>BUERO-2026<", "<CATALOG_ID>BUERO-2027<"},
                                 {"<CATALOG_VERSION>1.0<", "<CATALOG_VERSION>2.0<"}}) {
    const std::size_t at = document.find(from);
    if (at != std::string::npos) document.replace(at, from.size(), to);
  }
  return document;
}

// The dump without the rows a supplier's catalogs share.
std::string WithoutSharedRows(const std::string& dump) {
  std::istringstream lines(dump);
  std::string line;
  std::string kept;
  while (std::getline(lines, line)) {
    bool shared = false;
    for (const char* table : {"UNIT|", "MANUFACTURER|", "PROPERTYGROUP|", "PROPERTY|", "PROPSBYPROPGROUP|",
                              "PROPERTYENUM|", "ICON|"})
      shared = shared || line.rfind(table, 0) == 0;
    if (!shared) kept += line + "\n";
  }
  return kept;
}

class CatalogRemove : public BackendTest {
 protected:
  RunResult Load(TestServer& server, const std::string& name, const std::string& document) {
    return server.RunZorvan({"/f", server.WriteFile(name, document), "/l", server.LogPath()});
  }
};

TEST_P(CatalogRemove, ACatalogTakenBackLeavesOnlyTheSharedRows) {
  TestServer server(GetParam());
  server.AddPartner(kSupplier, kDuns);
  const std::string before = server.Dump(true);
  ASSERT_EQ(Load(server, "a.xml", Sample()).exitCode, 0);
  ASSERT_NE(WithoutSharedRows(server.Dump(true)), WithoutSharedRows(before));

  const RunResult removed = server.RunAdmin({"catalog", "remove", "1"});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(removed.out.rfind("Catalog BUERO-2026 version 1.0 (id 1) removed: ", 0), 0u) << removed.out;
  EXPECT_NE(removed.out.find(" 12 products deleted, 0 products disabled"), std::string::npos) << removed.out;
  EXPECT_EQ(WithoutSharedRows(server.Dump(true)), WithoutSharedRows(before));
  EXPECT_EQ(server.RunAdmin({"catalogs"}).out, "No catalogs are loaded.\n");
  // Loaded again, it is a new upload, not "already uploaded".
  EXPECT_EQ(Load(server, "a.xml", Sample()).exitCode, 0);
}

TEST_P(CatalogRemove, TheSuppliersOtherCatalogStaysAndAProductItNamesIsDisabled) {
  TestServer only(GetParam());
  only.AddPartner(kSupplier, kDuns);
  ASSERT_EQ(Load(only, "b.xml", NextYearsSample()).exitCode, 0);
  const std::string nextYearOnly = WithoutSharedRows(only.Dump(true));

  TestServer server(GetParam());
  server.AddPartner(kSupplier, kDuns);
  ASSERT_EQ(Load(server, "a.xml", Sample()).exitCode, 0);
  ASSERT_EQ(Load(server, "b.xml", NextYearsSample()).exitCode, 0);
  {
    // A product of next year's catalog names one of this year's as its alternative.
    auto catalog = server.OpenCatalog();
    const auto ids = catalog->Query(
        "SELECT PRODUCTID, VERSION FROM PRODUCT WHERE PARTNUMBER = (SELECT MIN(PARTNUMBER) FROM PRODUCT) ORDER BY VERSION");
    ASSERT_EQ(ids.rows.size(), 2u);
    catalog->Execute("INSERT INTO ALTERNATIVEPRODUCTS (ORIGINALPRODUCT, ALTERNATIVEPRODUCT) VALUES (?, ?)",
                     {ids.rows[1][0], ids.rows[0][0]});
  }
  const RunResult removed = server.RunAdmin({"catalog", "remove", "1"});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_NE(removed.out.find(" 11 products deleted, 1 products disabled"), std::string::npos) << removed.out;

  auto catalog = server.OpenCatalog();
  const auto held = catalog->Query("SELECT DISABLED FROM PRODUCT WHERE VERSION = '1.0'");
  ASSERT_EQ(held.rows.size(), 1u);
  EXPECT_EQ(db::AsInteger(held.rows[0][0]), 1);
  // Apart from the disabled product with its own rows and the alternative row, the rest is as if
  // only next year's catalog had been loaded.
  std::string rest;
  std::istringstream lines(WithoutSharedRows(server.Dump(true)));
  for (std::string line; std::getline(lines, line);)
    if (line.find("BUERO-2026") == std::string::npos && line.rfind("ALTERNATIVEPRODUCTS|", 0) != 0)
      rest += line + "\n";
  std::string expected;
  std::istringstream expectedLines(nextYearOnly);
  for (std::string line; std::getline(expectedLines, line);)
    if (line.rfind("ALTERNATIVEPRODUCTS|", 0) != 0) expected += line + "\n";
  EXPECT_EQ(rest, expected);
}

TEST_P(CatalogRemove, MistakesAreNamed) {
  TestServer server(GetParam());
  const RunResult missing = server.RunAdmin({"catalog", "remove", "99"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("No catalog with id 99 is loaded"), std::string::npos) << missing.err;
  const RunResult bad = server.RunAdmin({"catalog", "remove", "first"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("A catalog id is a positive whole number: first"), std::string::npos) << bad.err;
  EXPECT_EQ(server.RunAdmin({"catalog", "drop", "1"}).exitCode, 2);
}

TEST_P(CatalogRemove, CatalogsAreListedAsJson) {
  TestServer server(GetParam());
  server.AddPartner(kSupplier, kDuns);
  EXPECT_EQ(server.RunAdmin({"catalogs", "--json"}).out, "[]\n");
  ASSERT_EQ(Load(server, "a.xml", Sample()).exitCode, 0);
  const RunResult listed = server.RunAdmin({"catalogs", "--json"});
  EXPECT_EQ(listed.out.rfind("[{\"id\":1,\"catalog\":\"BUERO-2026\",\"version\":\"1.0\",", 0), 0u) << listed.out;
  EXPECT_NE(listed.out.find("\"products\":12,"), std::string::npos) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, CatalogRemove, AllBackends(), BackendParamName);

}  // namespace
}  // namespace zorvan::testsupport
