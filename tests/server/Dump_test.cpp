// The dump: one sorted line per row with identities, NULL and escapes; the
// by-key form names rows independently of the identities a backend assigned.
#include <string>

#include <gtest/gtest.h>

#include "server/Dump.h"
#include "support/ServerFixture.h"

namespace zorvan::testsupport {
namespace {

// A small catalog is written straight into the database with SQL and the text of the resulting
// dump is compared, once literally and once between servers. The plain dump shows the assigned
// identities, while Dump(true) replaces them with keys built from the row's own values.
// LoadSmallCatalog can use up identities beforehand, which lets one test give two servers the same
// content under different ids. The currency rows are already in a new database, so they are
// filtered out before the literal comparison.
std::string WithoutCurrencies(const std::string& dump) {
  std::string kept;
  std::size_t start = 0;
  while (start < dump.size()) {
    const auto end = dump.find('\n', start);
    // Without a final newline, end is npos and the length becomes huge, but substr cuts it at the
    // end of the text. The last line is then kept with a newline added.
    const std::string line = dump.substr(start, end - start);
    // Searching backwards from position 0 can match only at the start of the line, and the bar in
    // the prefix keeps longer table names from matching.
    if (line.rfind("CURRENCY|", 0) != 0) kept += line + "\n";
    start = end == std::string::npos ? dump.size() : end + 1;
  }
  return kept;
}

// A catalog with one node, one product placed in it, a price and an
// alternative reference; `shift` burns identities first so that ids differ.
void LoadSmallCatalog(TestServer& server, int shift) {
  auto catalog = server.OpenCatalog();
  const auto& dialect = catalog->Dialect();
  // Runs the insert as a query that returns the new identity, which later inserts use as a foreign
  // key. The at() calls throw if no row comes back, so a failed insert cannot pass on a wrong id.
  auto insert = [&](const char* table, std::vector<std::string> columns, const char* identity, db::Params values) {
    return db::AsInteger(catalog->Query(dialect.InsertReturningIdentity(table, columns, identity), values).rows.at(0).at(0));
  };
  // The deletes have no condition, so this must run before the real rows are inserted. The test
  // relies on deleted ids not being handed out again: after three rounds the real rows get other
  // ids than on a server with no rounds.
  for (int i = 0; i < shift; ++i) {
    insert("PRODUCT", {"PARTNUMBER"}, "PRODUCTID", {std::string("GONE")});
    insert("CATALOG", {"SUPPLIERCATALOGID"}, "CATALOGID", {std::string("GONE")});
    catalog->Execute("DELETE FROM PRODUCT");
    catalog->Execute("DELETE FROM CATALOG");
  }
  // The bar in this name, and the newline and backslash in the catalog name below, are there to
  // exercise the escaping.
  const auto partner = server.AddPartner("Supplier | Ltd", "123");
  const auto catalogId = insert("CATALOG", {"SUPPLIERCATALOGID", "VERSION", "CATALOGNAME"}, "CATALOGID",
                                {std::string("CAT-1"), std::string("1.0"), std::string("Line\nbreak \\ back")});
  catalog->Execute("INSERT INTO CATALOGNODEBYBP (CATALOGID, BUSINESSPARTNERID) VALUES (?, ?)", {catalogId, partner});
  const auto category = insert("PRODUCTCATEGORY", {"CATEGORYNAME", "BUSINESSPARTNERID", "SUPPLIERCATALOGID", "VERSION"},
                               "CATEGORYID", {std::string("Pumps-17-ACME"), partner, std::string("CAT-1"), std::string("1.0")});
  const auto root = insert("CATALOGNODE", {"CATALOGID", "GROUPID", "NODENAME"}, "NODEID",
                           {catalogId, std::string("1"), std::string("Root")});
  insert("CATALOGNODE", {"CATALOGID", "PARENTNODEID", "CATEGORYID", "GROUPID", "NODENAME", "NODETYPE"}, "NODEID",
         {catalogId, root, category, std::string("17"), std::string("Pumps"), std::int64_t{1}});
  // 0.1 has no exact binary form, so the dump must print it in short form and not with a tail of
  // digits.
  const auto product = insert("PRODUCT", {"PARTNUMBER", "BUSINESSPARTNERID", "VERSION", "SUPPLIERCATALOGID", "MINORDERQTY"},
                              "PRODUCTID", {std::string("A-1"), partner, std::string("1.0"), std::string("CAT-1"), 0.1});
  const auto other = insert("PRODUCT", {"PARTNUMBER", "BUSINESSPARTNERID", "VERSION", "SUPPLIERCATALOGID"}, "PRODUCTID",
                            {std::string("B-2"), partner, std::string("1.0"), std::string("CAT-1")});
  // A discount of 0 must appear as 0, distinct from the NULL of the columns left out.
  insert("CATALOGPRODUCTPRICE", {"PRODUCTID", "PRICE", "CURRENCYCODE", "DISCOUNTPERC"}, "PRICEID",
         {product, 12.5, std::string("EUR"), std::int64_t{0}});
  catalog->Execute("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) VALUES (?, ?, 1)", {product, category});
  catalog->Execute("INSERT INTO ALTERNATIVEPRODUCTS (ORIGINALPRODUCT, ALTERNATIVEPRODUCT) VALUES (?, ?)", {product, other});
}

class DumpTest : public BackendTest {};

TEST_P(DumpTest, LinesAreSortedWithIdsNullsAndEscapes) {
  TestServer server(GetParam());
  LoadSmallCatalog(server, 0);
  const std::string dump = WithoutCurrencies(server.Dump());
  // The ids start at 1 because the database is new and nothing was shifted. In the dump a newline
  // becomes a backslash and an n, which keeps each row on one line. Tables are ordered by name
  // before their rows: CATALOG stands before CATALOGNODE, although comparing whole lines as bytes
  // would reverse them, since the bar sorts after the capital letters.
  const std::string expected =
      "ALTERNATIVEPRODUCTS|ORIGINALPRODUCT=1|ALTERNATIVEPRODUCT=2\n"
      "BUSINESSPARTNER|BUSINESSPARTNERID=1|NAME=Supplier \\| Ltd|DUNSNUMBER=123\n"
      "CATALOG|CATALOGID=1|SUPPLIERCATALOGID=CAT-1|VERSION=1.0|CATALOGNAME=Line\\nbreak \\\\ back|CATALOGDESCRIPTION=NULL|"
      "USERDEFINEDEXTENSION=NULL|ICONID=NULL\n"
      "CATALOGNODE|NODEID=1|CATALOGID=1|PARENTNODEID=NULL|ICONID=NULL|CATEGORYID=NULL|NODENAME=Root|SEQUENCE=NULL|"
      "NODETYPE=NULL|NODEDESCRIPTION=NULL|GROUPID=1|USERDEFINEDEXTENSION=NULL\n"
      "CATALOGNODE|NODEID=2|CATALOGID=1|PARENTNODEID=1|ICONID=NULL|CATEGORYID=1|NODENAME=Pumps|SEQUENCE=NULL|"
      "NODETYPE=1|NODEDESCRIPTION=NULL|GROUPID=17|USERDEFINEDEXTENSION=NULL\n"
      "CATALOGNODEBYBP|CATALOGID=1|NODEID=NULL|BUSINESSPARTNERID=1\n"
      "CATALOGPRODUCTPRICE|PRICEID=1|PRODUCTID=1|GROUPBY=NULL|QUANTITYTO=NULL|PRICEEFFECTIVEDATE=NULL|"
      "PRICEEXPIRYDATE=NULL|CURRENCYCODE=EUR|PRICE=12.5|DISCOUNTPERC=0|PRICETAXPERCENTAGE=NULL\n"
      "PRODUCT|PRODUCTID=1|PARTNUMBER=A-1|PRODUCTDESCRIPTION=NULL|UNITCODE=NULL|BUSINESSPARTNERID=1|MFRPARTNUMBER=NULL|"
      "MANUFACTURERID=NULL|MINORDERQTY=0.1|MULTIPLEOF=NULL|DATEUPDATED=NULL|DELIVERYLEADTIME=NULL|PRICEQUANTITY=NULL|"
      "VERSION=1.0|SUPPLIERCATALOGID=CAT-1|USERDEFINEDEXTENSION=NULL|IMAGEFILENAME=NULL|PROPERTYGROUPID=NULL|DISABLED=0\n"
      "PRODUCT|PRODUCTID=2|PARTNUMBER=B-2|PRODUCTDESCRIPTION=NULL|UNITCODE=NULL|BUSINESSPARTNERID=1|MFRPARTNUMBER=NULL|"
      "MANUFACTURERID=NULL|MINORDERQTY=NULL|MULTIPLEOF=NULL|DATEUPDATED=NULL|DELIVERYLEADTIME=NULL|PRICEQUANTITY=NULL|"
      "VERSION=1.0|SUPPLIERCATALOGID=CAT-1|USERDEFINEDEXTENSION=NULL|IMAGEFILENAME=NULL|PROPERTYGROUPID=NULL|DISABLED=0\n"
      "PRODUCTCATEGORY|CATEGORYID=1|CATEGORYNAME=Pumps-17-ACME|CATEGORYCLASSIFICATION=NULL|UNSPSCCODE=NULL|VERSION=1.0|"
      "BUSINESSPARTNERID=1|SUPPLIERCATALOGID=CAT-1\n"
      "PRODUCTSBYCATEGORY|PRODUCTID=1|CATEGORYID=1|SEQUENCE=1\n";
  EXPECT_EQ(dump, expected);
  EXPECT_NE(server.Dump().find("CURRENCY|CURRENCYCODE=EUR\n"), std::string::npos);
}

TEST_P(DumpTest, ByKeyIgnoresWhichIdsTheBackendAssigned) {
  TestServer plain(GetParam());
  TestServer shifted(GetParam());
  LoadSmallCatalog(plain, 0);
  LoadSmallCatalog(shifted, 3);
  // Unless the ids really differ, the equality on the next line would prove nothing.
  EXPECT_NE(plain.Dump(), shifted.Dump());
  EXPECT_EQ(plain.Dump(true), shifted.Dump(true));
  const std::string byKey = plain.Dump(true);
  // A product's key is made of catalog id, version, the partner's own key and the part number. The
  // bar inside the partner name stays escaped within the nested brackets.
  EXPECT_NE(byKey.find("ALTERNATIVEPRODUCTS|ORIGINALPRODUCT=[CAT-1,1.0,[Supplier \\| Ltd,123],A-1]|"
                       "ALTERNATIVEPRODUCT=[CAT-1,1.0,[Supplier \\| Ltd,123],B-2]\n"),
            std::string::npos)
      << byKey;
  // A node is named by its catalog's key and its GROUPID, here 17, and its parent in the same way
  // by 1.
  EXPECT_NE(byKey.find("CATALOGNODE|NODEID=[[CAT-1,1.0],17]|CATALOGID=[CAT-1,1.0]|PARENTNODEID=[[CAT-1,1.0],1]|"),
            std::string::npos)
      << byKey;
}

// The TEST_P bodies run once for each backend that AllBackends() yields.
INSTANTIATE_TEST_SUITE_P(Backends, DumpTest, AllBackends(), BackendParamName);

// Both backends are needed at once, so this is a plain TEST and not a parameterized one. The first
// comparison includes the ids and the currency rows, so both must number their rows alike.
TEST(DumpAcrossBackends, SameRowsGiveTheSameDump) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  TestServer sqlite(TestBackend::Sqlite);
  TestServer postgres(TestBackend::Postgres);
  LoadSmallCatalog(sqlite, 0);
  LoadSmallCatalog(postgres, 0);
  EXPECT_EQ(sqlite.Dump(), postgres.Dump());
  EXPECT_EQ(sqlite.Dump(true), postgres.Dump(true));
}

}  // namespace
}  // namespace zorvan::testsupport
