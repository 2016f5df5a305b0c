// A BMEcat 1.2 document and its BMEcat 2005 translation load alike through
// the real `zorvan`: the same exit status, the same warnings and errors, and
// the same dump by natural key, on SQLite and PostgreSQL. The translations
// are made here from the 1.2 fixtures: 2005's element names and namespace,
// and every DESCRIPTION_SHORT and the header's LANGUAGE given in a second
// language before the catalog's own, which must be the one loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::RunResult;
using testsupport::TestServer;

// The stream is not checked, so a fixture that cannot be opened comes back as an empty string; the
// pair test asserts that each document is non-empty before using it. Binary mode keeps the bytes
// as they are on disk.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The 2005 spelling of a 1.2 document.
std::string To2005(std::string document) {
  // No new name is also an old name in this table, so a name replaced in one pass is not replaced
  // again in a later one.
  static const std::vector<std::pair<std::string, std::string>> kNames = {
      {"ARTICLE_TO_CATALOGGROUP_MAP_ORDER", "PRODUCT_TO_CATALOGGROUP_MAP_ORDER"},
      {"ARTICLE_TO_CATALOGGROUP_MAP", "PRODUCT_TO_CATALOGGROUP_MAP"},
      {"ARTICLE_PRICE_DETAILS", "PRODUCT_PRICE_DETAILS"},
      {"ARTICLE_ORDER_DETAILS", "PRODUCT_ORDER_DETAILS"},
      {"ARTICLE_REFERENCE", "PRODUCT_REFERENCE"},
      {"ARTICLE_FEATURES", "PRODUCT_FEATURES"},
      {"ARTICLE_DETAILS", "PRODUCT_DETAILS"},
      {"ARTICLE_PRICE", "PRODUCT_PRICE"},
      {"MANUFACTURER_AID", "MANUFACTURER_PID"},
      {"SUPPLIER_AID", "SUPPLIER_PID"},
      {"ART_ID_TO", "PROD_ID_TO"},
      {"ART_ID", "PROD_ID"},
      {"ARTICLE", "PRODUCT"},
  };
  // The lookahead wants a blank, a slash or a closing bracket right after the name, so the ARTICLE
  // entry leaves ARTICLE_ID or ARTICLE_PRICE alone. The captured optional slash is put back
  // through $1, which lets one pattern serve both tags: </ARTICLE_PRICE> becomes </PRODUCT_PRICE>.
  for (const auto& [from, to] : kNames)
    document = std::regex_replace(document, std::regex("<(/?)" + from + "(?=[\\s/>])"), "<$1" + to);
  document = std::regex_replace(document, std::regex("<EAN>([^<]*)</EAN>"),
                                "<INTERNATIONAL_PID type=\"gtin\">$1</INTERNATIONAL_PID>");
  // The whole start tag is replaced, so the 1.2 version and namespace go together with any other
  // attribute. The end tag does not match, because a slash follows its opening bracket.
  document = std::regex_replace(document, std::regex("<BMECAT[^>]*>"),
                                "<BMECAT version=\"2005\" xmlns=\"http://www.bmecat.org/bmecat/2005\">");
  // A second language before the catalog's own.
  const std::smatch language = [&] {
    // The match holds iterators into document, not copies of the text. It stays usable only until
    // document is next assigned, which is why the code is copied into a string of its own before
    // the replacements below.
    std::smatch found;
    std::regex_search(document, found, std::regex("<LANGUAGE>([a-z]+)</LANGUAGE>"));
    return found;
  }();
  // A document without a plain LANGUAGE element, one with no attributes and a lower-case code,
  // gets the new names and namespace but no second language.
  if (!language.empty()) {
    const std::string own = language[1];
    // The added language must differ from the catalog's own: deu gets fra, and fra gets ita.
    const std::string other = own == "fra" ? "ita" : "fra";
    document = std::regex_replace(document, std::regex("<LANGUAGE>" + own + "</LANGUAGE>"),
                                  "<LANGUAGE>" + other + "</LANGUAGE><LANGUAGE default=\"true\">" + own +
                                      "</LANGUAGE>");
    // The foreign text carries its code as a prefix, so with deu as the catalog's language "Pump"
    // becomes "(fra) Pump" followed by the unchanged "Pump". Loading the wrong one would then show
    // in the dump instead of passing unnoticed.
    document = std::regex_replace(document, std::regex("<DESCRIPTION_SHORT>([^<]*)</DESCRIPTION_SHORT>"),
                                  "<DESCRIPTION_SHORT lang=\"" + other + "\">(" + other +
                                      ") $1</DESCRIPTION_SHORT><DESCRIPTION_SHORT lang=\"" + own +
                                      "\">$1</DESCRIPTION_SHORT>");
  }
  return document;
}

// The warnings and errors of a run's log, without their time.
std::vector<std::string> Complaints(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto level = line.find(" [");
    if (level == std::string::npos) continue;
    std::string rest = line.substr(level + 1);
    // The two forms of a document give a record at different lines.
    if (const auto at = rest.find(", line "); rest.find("] : Record: ") != std::string::npos && at != std::string::npos)
      rest.erase(at);
    if (rest.rfind("[WARNING]", 0) == 0 || rest.rfind("[ERROR]", 0) == 0) lines.push_back(rest);
  }
  return lines;
}

// The complaints without those about the texts in a second language that
// the 2005 form adds (each named, with its record, as not loaded), and how
// many there were.
std::size_t WithoutAddedLanguage(std::vector<std::vector<std::string>>& runs) {
  std::size_t removed = 0;
  for (std::vector<std::string>& complaints : runs) {
    std::vector<std::string> kept;
    bool recordFollows = false;
    for (const std::string& complaint : complaints) {
      const bool added = complaint.find("' is not loaded: the catalog takes its texts in '") != std::string::npos;
      const bool counted = std::regex_search(complaint, std::regex(R"(\([a-z]{3}\) is given \d+ more times)"));
      if (recordFollows && complaint.find("] : Record: ") != std::string::npos) {
        recordFollows = false;
        continue;
      }
      recordFollows = added;
      if (added || counted) {
        ++removed;
        continue;
      }
      kept.push_back(complaint);
    }
    complaints = kept;
  }
  return removed;
}

// Every supplier the documents name, registered before the runs.
void AddSuppliers(TestServer& server, const std::vector<std::string>& documents) {
  // The set registers a supplier once however many documents name it. Pairs are compared whole, so
  // one name with two DUNS numbers gives two partners.
  std::set<std::pair<std::string, std::string>> partners;
  const std::regex name("<SUPPLIER_NAME>([^<]*)</SUPPLIER_NAME>");
  const std::regex duns("<SUPPLIER_ID type=\"duns\">([^<]*)</SUPPLIER_ID>");
  for (const std::string& document : documents) {
    std::smatch n, d;
    if (!std::regex_search(document, n, name)) continue;
    // A supplier without a DUNS number is registered with an empty one.
    partners.emplace(n[1], std::regex_search(document, d, duns) ? std::string(d[1]) : std::string());
  }
  for (const auto& [partnerName, partnerDuns] : partners) server.AddPartner(partnerName, partnerDuns);
}

// Exit codes and complaints have one entry per document, in load order; the dump is taken once,
// after the last document.
struct Loaded {
  std::vector<int> exitCodes;
  std::vector<std::vector<std::string>> complaints;
  std::string dump;
};

// `partners`: the documents whose suppliers are registered (`documents` when empty).
Loaded LoadInOrder(testsupport::TestBackend backend, const std::vector<std::string>& documents,
                   const std::vector<std::string>& partners = {}) {
  TestServer server(backend);
  AddSuppliers(server, partners.empty() ? documents : partners);
  Loaded loaded;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::string path = server.WriteFile("doc" + std::to_string(i) + ".xml", documents[i]);
    const RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath(), "/lo", "2"});
    loaded.exitCodes.push_back(run.exitCode);
    loaded.complaints.push_back(Complaints(run.log));
  }
  loaded.dump = server.Dump(true);
  return loaded;
}

// A price update of the catalog of articles/new_catalog.xml.
const char* const kPriceUpdate = R"(<?xml version="1.0" encoding="UTF-8"?>
<BMECAT version="1.2" xmlns="http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog">
  <HEADER>
    <CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>PUMPS-1</CATALOG_ID><CATALOG_VERSION>1.0</CATALOG_VERSION>
      <CATALOG_NAME>Pumps and valves</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>
    <SUPPLIER><SUPPLIER_ID type="duns">987654321</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME></SUPPLIER>
  </HEADER>
  <T_UPDATE_PRICES prev_version="1">
    <ARTICLE mode="update">
      <SUPPLIER_AID>P-100</SUPPLIER_AID>
      <ARTICLE_PRICE_DETAILS>
        <ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>95.5</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY>
          <LOWER_BOUND>1</LOWER_BOUND><TERRITORY>DE</TERRITORY></ARTICLE_PRICE>
      </ARTICLE_PRICE_DETAILS>
    </ARTICLE>
  </T_UPDATE_PRICES>
</BMECAT>
)";

struct PairCase {
  const char* name;
  std::vector<std::string> documents;  // 1.2, loaded in this order
};

std::vector<PairCase> Cases() {
  return {
      {"NewCatalogThenUpdates",
       {Fixture("articles/new_catalog.xml"), Fixture("articles/update_products.xml"), kPriceUpdate}},
      {"FeaturesReferencesAndGroups", {Fixture("articles2/catalog.xml")}},
      {"FeatureSystem", {Fixture("features/feature_system.xml")}},
      {"CatalogGroups", {Fixture("groups/catalog_groups.xml")}},
      {"Header", {Fixture("header/new_catalog.xml"), Fixture("header/update_products.xml")}},
      {"Lookups",
       {Fixture("lookups/1-earlier-catalog.xml"), Fixture("lookups/2-new-catalog.xml"),
        Fixture("lookups/3-articles-before-groups.xml"), Fixture("lookups/4-update-products.xml"),
        Fixture("lookups/5-group-ids.xml"), Fixture("lookups/6-group-ids-outside-ascii.xml")}},
  };
}

class Bmecat2005Pairs : public testsupport::BackendTest {};

TEST_P(Bmecat2005Pairs, The2005TranslationLoadsLikeThe12Document) {
  for (const PairCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> translated;
    for (const std::string& document : c.documents) {
      ASSERT_FALSE(document.empty());
      translated.push_back(To2005(document));
      ASSERT_NE(translated.back(), document);
    }
    const Loaded original = LoadInOrder(GetParam(), c.documents);
    Loaded other = LoadInOrder(GetParam(), translated);
    const std::size_t addedNamed = WithoutAddedLanguage(other.complaints);
    if (c.documents.front().find("<DESCRIPTION_SHORT>") != std::string::npos) {
      EXPECT_GT(addedNamed, 0u);
    }
    EXPECT_EQ(other.exitCodes, original.exitCodes);
    EXPECT_EQ(other.complaints, original.complaints);
    EXPECT_EQ(other.dump, original.dump);
    // Every case commits its first document.
    EXPECT_EQ(original.exitCodes.front(), 0);
    EXPECT_NE(original.dump.find("CATALOG|"), std::string::npos);
  }
}

TEST(Bmecat2005Translation, TheConverterWritesTheNamesOf2005) {
  const std::string translated = To2005(Fixture("articles2/catalog.xml"));
  for (const char* gone : {"<ARTICLE>", "<ARTICLE ", "<SUPPLIER_AID>", "<ARTICLE_PRICE ", "<ART_ID>"})
    EXPECT_EQ(translated.find(gone), std::string::npos) << gone;
  // The fra attribute appears only if the fixture has a LANGUAGE element with a code other than
  // fra, since the converter would otherwise add ita.
  for (const char* there : {"<PRODUCT", "<SUPPLIER_PID>", "<PRODUCT_PRICE ", "lang=\"fra\"",
                            "xmlns=\"http://www.bmecat.org/bmecat/2005\""})
    EXPECT_NE(translated.find(there), std::string::npos) << there;
}

// Written by hand, what the converter above cannot make: the supplier as a
// PARTY named by SUPPLIER_IDREF, the feature system as a CLASSIFICATION_SYSTEM
// whose groups name its templates by FT_IDREF (listed and free-entry ones, one
// template in two groups, a group without templates), and features given by
// FT_IDREF, FTEMPLATE and VALUE_IDREF, a price block's VALID_START_DATE (with
// a time) and VALID_END_DATE.
TEST_P(Bmecat2005Pairs, ReferencesOf2005LoadLikeThe12Document) {
  const std::string original = Fixture("bmecat2005/references-1.2.xml");
  const std::string translated = Fixture("bmecat2005/references-2005.xml");
  ASSERT_FALSE(original.empty());
  ASSERT_FALSE(translated.empty());
  for (const char* construct : {"<SUPPLIER_IDREF", "<CLASSIFICATION_GROUP_FEATURE_TEMPLATE>", "<FEATURE><FT_IDREF>",
                                "<VALUE_IDREF>", "<FTEMPLATE>", "<VALID_START_DATE>"})
    EXPECT_NE(translated.find(construct), std::string::npos) << construct;
  EXPECT_EQ(translated.find("<SUPPLIER>"), std::string::npos);
  EXPECT_EQ(translated.find("<FNAME>"), std::string::npos);
  const Loaded loaded12 = LoadInOrder(GetParam(), {original});
  // The 2005 header names its supplier only through its PARTY. The English
  // names of the group, of the template (once for each of its
  // two groups) and of an allowed value are named.
  Loaded loaded2005 = LoadInOrder(GetParam(), {translated}, {original});
  EXPECT_EQ(WithoutAddedLanguage(loaded2005.complaints), 4u);
  // Its buyer's PARTY, which the 1.2 twin does not give, is named by its
  // texts and attributes.
  const std::vector<std::string> buyer{
      "[WARNING] : Catalog header: the attribute type 'buyer_specific' of PARTY/PARTY_ID is not loaded: the catalog's "
      "tables have no place for it.",
      "[WARNING] : Catalog header: the attribute type 'buyer' of PARTY/ADDRESS is not loaded: the catalog's tables "
      "have no place for it.",
      "[WARNING] : Catalog header: PARTY/PARTY_ID 'EINKAUF' is not loaded: the catalog's tables have no place for it.",
      "[WARNING] : Catalog header: PARTY/PARTY_ROLE 'buyer' is not loaded: the catalog's tables have no place for it.",
      "[WARNING] : Catalog header: PARTY/ADDRESS/NAME 'Einkauf GmbH' is not loaded: the catalog's tables have no "
      "place for it."};
  for (const std::string& line : buyer) {
    const auto found = std::find(loaded2005.complaints.front().begin(), loaded2005.complaints.front().end(), line);
    ASSERT_NE(found, loaded2005.complaints.front().end()) << line;
    loaded2005.complaints.front().erase(found);
  }
  // So is each text of its templates that the 1.2 twin has no element for
  // (a data type, the values a template lists), with the group that refers to it.
  std::vector<std::string>& complaints = loaded2005.complaints.front();
  const std::regex pathText(R"(\] : Feature groups?( [^:]*)?: [A-Z_]+/[A-Z_/]+ )");
  const auto held = std::remove_if(complaints.begin(), complaints.end(),
                                   [&](const std::string& line) { return std::regex_search(line, pathText); });
  EXPECT_GE(complaints.end() - held, 5) << "the templates' other texts";
  complaints.erase(held, complaints.end());
  // And the type of each CLASSIFICATION_GROUP, which 1.2's FEATURE_GROUP has not.
  const auto typed = std::remove_if(complaints.begin(), complaints.end(), [](const std::string& line) {
    return line.find(" of CLASSIFICATION_GROUP ") != std::string::npos;
  });
  EXPECT_EQ(complaints.end() - typed, 2) << "the groups' types, the first and the count of the others";
  complaints.erase(typed, complaints.end());
  EXPECT_EQ(loaded2005.exitCodes, loaded12.exitCodes);
  EXPECT_EQ(loaded2005.complaints, loaded12.complaints);
  EXPECT_EQ(loaded2005.dump, loaded12.dump);
  EXPECT_EQ(loaded12.exitCodes.front(), 0);
  for (const char* row : {"PROPERTYGROUPNAME=Ventile", "PROPERTYGROUPNAME=Zubehör", "PROPERTYNAME=Nennweite|DATATYPE=1",
                          "PROPERTYNAME=Anschluss|DATATYPE=3", "VALUE=Aussengewinde", "VALUE=Messing",
                          "PROPERTYID=[Werkstoff]|PROPERTYGROUPID=[[Kessler Armaturen,555000111],P1,Pumpen]|SEQUENCE=7",
                          "PRICEEFFECTIVEDATE=2026-01-01|PRICEEXPIRYDATE=2026-12-31"})
    EXPECT_NE(loaded12.dump.find(row), std::string::npos) << row << "\n" << loaded12.dump;
}

INSTANTIATE_TEST_SUITE_P(Backends, Bmecat2005Pairs, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
