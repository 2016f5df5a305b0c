// What a BMEcat 2005 document gives by reference, through the real `zorvan`
// on both backends: a supplier PARTY found without SUPPLIER_IDREF, and every
// reference that names nothing of the document named in the log with its
// record and text, the rest of the document loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::RunResult;
using testsupport::TestServer;

// A 2005 catalog of one product: `supplier` goes into the header after the
// CATALOG, `system` before the product, `features` into its FEATURE.
std::string Document(const std::string& supplier, const std::string& system, const std::string& features) {
  // The three pieces are pasted in as they are, unescaped, so each must be well-formed XML for the
  // place it lands in; an empty string leaves the surrounding elements intact. The fixed part
  // defines feature template F-1, allowed value AV-1 and group G-1, which already lists F-1. Any
  // reference that resolves nowhere therefore has to come from a caller's piece.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<BMECAT version="2005" xmlns="http://www.bmecat.org/bmecat/2005">
  <HEADER>
    <CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>R-1</CATALOG_ID><CATALOG_VERSION>1</CATALOG_VERSION>
      <CATALOG_NAME>R</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>
    )" + supplier + R"(
  </HEADER>
  <T_NEW_CATALOG>
    <CLASSIFICATION_SYSTEM>
      <CLASSIFICATION_SYSTEM_NAME>R</CLASSIFICATION_SYSTEM_NAME>
      <ALLOWED_VALUES>
        <ALLOWED_VALUE><ALLOWED_VALUE_ID>AV-1</ALLOWED_VALUE_ID><ALLOWED_VALUE_NAME>rot</ALLOWED_VALUE_NAME></ALLOWED_VALUE>
      </ALLOWED_VALUES>
      <CLASSIFICATION_SYSTEM_FEATURE_TEMPLATES>
        <CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE><FT_ID>F-1</FT_ID><FT_NAME>Farbe</FT_NAME>
          <FEATURE_CONTENT><FT_DATATYPE>string</FT_DATATYPE><FT_VALUES><FT_VALUE><VALUE_IDREF>AV-1</VALUE_IDREF></FT_VALUE></FT_VALUES></FEATURE_CONTENT>
        </CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE>
      </CLASSIFICATION_SYSTEM_FEATURE_TEMPLATES>
      <CLASSIFICATION_GROUPS>
        <CLASSIFICATION_GROUP><CLASSIFICATION_GROUP_ID>G-1</CLASSIFICATION_GROUP_ID><CLASSIFICATION_GROUP_NAME>Gruppe</CLASSIFICATION_GROUP_NAME>
          <CLASSIFICATION_GROUP_FEATURE_TEMPLATES>
            <CLASSIFICATION_GROUP_FEATURE_TEMPLATE><FT_IDREF>F-1</FT_IDREF></CLASSIFICATION_GROUP_FEATURE_TEMPLATE>
            )" + system + R"(
          </CLASSIFICATION_GROUP_FEATURE_TEMPLATES>
        </CLASSIFICATION_GROUP>
      </CLASSIFICATION_GROUPS>
    </CLASSIFICATION_SYSTEM>
    <PRODUCT mode="new">
      <SUPPLIER_PID>A-1</SUPPLIER_PID>
      <PRODUCT_DETAILS><DESCRIPTION_SHORT>Artikel</DESCRIPTION_SHORT></PRODUCT_DETAILS>
      <PRODUCT_FEATURES>
        <REFERENCE_FEATURE_GROUP_ID>G-1</REFERENCE_FEATURE_GROUP_ID>
        )" + features + R"(
      </PRODUCT_FEATURES>
      <PRODUCT_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></PRODUCT_ORDER_DETAILS>
      <PRODUCT_PRICE_DETAILS>
        <PRODUCT_PRICE price_type="net_list"><PRICE_AMOUNT>1</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY></PRODUCT_PRICE>
      </PRODUCT_PRICE_DETAILS>
    </PRODUCT>
  </T_NEW_CATALOG>
</BMECAT>
)";
}

// The untyped PARTY_ID is what SUPPLIER_IDREF matches. The duns number and the name are the ones
// the test registers with AddPartner, so a change here must be made there too.
const char* const kSupplierParty = R"(<SUPPLIER_IDREF>S-1</SUPPLIER_IDREF>
    <PARTIES><PARTY><PARTY_ID>S-1</PARTY_ID><PARTY_ID type="duns">111222333</PARTY_ID><PARTY_ROLE>supplier</PARTY_ROLE>
      <ADDRESS><NAME>Lieferant AG</NAME></ADDRESS></PARTY></PARTIES>)";
// Both ids are defined in Document, where AV-1 has the name "rot"; the text "rot" itself is not
// given here.
const char* const kColour = "<FEATURE><FT_IDREF>F-1</FT_IDREF><VALUE_IDREF>AV-1</VALUE_IDREF></FEATURE>";

// Cases() fills this by position, so a field that is moved or inserted shifts the values of every
// entry.
struct ReferenceCase {
  const char* name;
  std::string supplier, system, features;
  int exitCode;
  int featureValues;  // PRODUCTPROPVALUE rows
  int properties;     // PROPERTY rows
  const char* logText;  // empty: no warning at all
};

std::vector<ReferenceCase> Cases() {
  // Each failing case breaks one link and leaves the rest valid, so the counts show how far the
  // damage reaches. An unknown F-9 beside kColour still gives 1 value and 1 property. The unknown
  // AV-9 under the known F-1 gives 0 values but keeps the property, hence 0, 0, 1. Only the
  // unresolved supplier ends the run with exit code 1 and leaves no rows.
  return {
      {"AllResolved", kSupplierParty, "", kColour, 0, 1, 1, ""},
      // Without SUPPLIER_IDREF the PARTY whose role is supplier is the supplier.
      {"SupplierByRole",
       R"(<DOCUMENT_CREATOR_IDREF>X</DOCUMENT_CREATOR_IDREF><PARTIES><PARTY><PARTY_ID>B</PARTY_ID><PARTY_ROLE>buyer</PARTY_ROLE>
          <ADDRESS><NAME>Kunde</NAME></ADDRESS></PARTY><PARTY><PARTY_ID type="duns">111222333</PARTY_ID>
          <PARTY_ROLE>supplier</PARTY_ROLE><ADDRESS><NAME>Lieferant AG</NAME></ADDRESS></PARTY></PARTIES>)",
       "", kColour, 0, 1, 1, ""},
      {"SupplierRefNamesNoParty",
       R"(<SUPPLIER_IDREF>S-9</SUPPLIER_IDREF><PARTIES><PARTY><PARTY_ID>S-1</PARTY_ID><PARTY_ROLE>supplier</PARTY_ROLE>
          <ADDRESS><NAME>Lieferant AG</NAME></ADDRESS></PARTY></PARTIES>)",
       "", kColour, 1, 0, 0,
       "The header names its supplier by SUPPLIER_IDREF 'S-9', but no PARTY of the header's PARTIES has that PARTY_ID"},
      {"GroupTemplateNotDefined", kSupplierParty,
       "<CLASSIFICATION_GROUP_FEATURE_TEMPLATE><FT_IDREF>F-9</FT_IDREF></CLASSIFICATION_GROUP_FEATURE_TEMPLATE>", kColour,
       0, 1, 1, "Feature group G-1: the feature template FT_IDREF 'F-9' of a CLASSIFICATION_GROUP_FEATURE_TEMPLATE was not loaded"},
      {"FeatureTemplateNotDefined", kSupplierParty, "",
       std::string(kColour) + "<FEATURE><FT_IDREF>F-9</FT_IDREF><FVALUE>7</FVALUE></FEATURE>", 0, 1, 1,
       "Article A-1: a FEATURE names its feature template by FT_IDREF 'F-9', which no feature template"},
      {"ValueNotDefined", kSupplierParty, "", "<FEATURE><FT_IDREF>F-1</FT_IDREF><VALUE_IDREF>AV-9</VALUE_IDREF></FEATURE>",
       0, 0, 1, "Article A-1: the value VALUE_IDREF 'AV-9' of feature 'Farbe' was not loaded"},
  };
}

class References2005EndToEnd : public testsupport::BackendTest {};

// The table name is joined into the SQL unquoted, so pass plain identifiers only. An empty result
// makes at() throw, which fails the test instead of reading out of range.
std::int64_t Count(db::Connection& connection, const std::string& table) {
  return db::AsInteger(connection.Query("SELECT COUNT(*) FROM " + table).rows.at(0).at(0));
}

TEST_P(References2005EndToEnd, ResolvesOrNamesEachReference) {
  for (const ReferenceCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The counts below cover whole tables, so each case gets a server of its own; rows kept from
    // an earlier case would add to them.
    TestServer server(GetParam());
    // The partner has to exist before the run, since the supplier in the header is matched against
    // it.
    server.AddPartner("Lieferant AG", "111222333");
    const std::string path = server.WriteFile("in.xml", Document(c.supplier, c.system, c.features));
    const RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath(), "/lo", "2"});
    // The checks are EXPECT, not ASSERT, so one failing case does not keep the later ones from
    // running.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
    auto catalog = server.OpenCatalog();
    // A run that fails must leave no product behind, while any successful one stores exactly A-1.
    EXPECT_EQ(Count(*catalog, "PRODUCT"), c.exitCode == 0 ? 1 : 0);
    EXPECT_EQ(Count(*catalog, "PRODUCTPROPVALUE"), c.featureValues) << run.log;
    EXPECT_EQ(Count(*catalog, "PROPERTY"), c.properties) << run.log;
    // Tests for an empty string, not a null pointer: every case must set logText, if only to "".
    if (*c.logText != '\0') {
      EXPECT_NE(run.log.find(c.logText), std::string::npos) << run.log;
    } else {
      EXPECT_EQ(run.log.find("[WARNING] : Article"), std::string::npos) << run.log;
      // The document gives the feature only the id AV-1, so finding "rot" in a stored row proves
      // that the id was replaced by the name of its ALLOWED_VALUE.
      EXPECT_NE(server.Dump(true).find("|VALUE=rot"), std::string::npos) << server.Dump(true);
    }
  }
}

// A TEST_P body runs only through an instantiation; this one runs it once for each backend, which
// GetParam() then hands to TestServer.
INSTANTIATE_TEST_SUITE_P(Backends, References2005EndToEnd, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
