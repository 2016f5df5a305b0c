// A generated new catalog of 10,000 articles loaded by the real `zorvan`,
// then a T_UPDATE_PRODUCTS and a T_UPDATE_PRICES document of a few hundred
// articles applied to it, each committed, on each backend: the dump after each
// run differs from the one before by exactly what the document asks for.
#include <fstream>
#include <map>

#include "Update_TestSupport.h"

namespace zorvan::articles {
namespace {

using namespace sequence;

// Keep this a multiple of 1000: the expected counts are plain divisions by 1000, 100 and 50, which
// match the modulo rules below only then.
constexpr int kArticles = 10000;
constexpr int kGroups = 50;
// The order matters. Articles 0 to 3 use the colours in turn, and the PROPERTYENUM check expects
// them numbered 1 to 4 in this order.
const char* const kColours[] = {"red", "green", "blue", "black"};

// How the dump names an article: catalog id, version, supplier with its number, then part number.
// It has to agree with the values in Header and with the marker in ArticleOf.
std::string Key(int article) { return "[BIG-2,1.0,[Holt Supply,987654321],A-" + std::to_string(article) + "]"; }

// transaction is copied into the opening tag only, so it may carry attributes such as
// prev_version; the writers add the closing tag themselves. All three documents share this catalog
// id, version and supplier, which makes the updates reach the loaded catalog.
std::string Header(const std::string& transaction, const std::string& ns) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/" +
         ns +
         "\">\n<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>BIG-2</CATALOG_ID>"
         "<CATALOG_VERSION>1.0</CATALOG_VERSION><CATALOG_NAME>Generated</CATALOG_NAME><TERRITORY>DE</TERRITORY>"
         "<CURRENCY>EUR</CURRENCY></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID>"
         "<SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME></SUPPLIER></HEADER>\n<" +
         transaction + ">\n";
}

// The group name and both feature names must match the feature group declared in WriteNewCatalog.
std::string Features(const std::string& colour, int length) {
  return "<ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>Parts</REFERENCE_FEATURE_GROUP_NAME>"
         "<FEATURE><FNAME>Colour</FNAME><FVALUE>" + colour + "</FVALUE></FEATURE>"
         "<FEATURE><FNAME>Length</FNAME><FVALUE>" + std::to_string(length) + " mm</FVALUE></FEATURE>"
         "</ARTICLE_FEATURES>\n";
}

// The new catalog: a feature group, kGroups leaf groups, every article with
// one price, two feature values and one placement; every thousandth article
// (from 1 on) refers to the article after it, which is placed only later.
void WriteNewCatalog(const std::string& path) {
  // The stream is closed when the function returns, so the file is complete before zorvan is
  // started on it.
  std::ofstream out(path, std::ios::binary);
  out << Header("T_NEW_CATALOG", "bmecat_new_catalog")
      << "<FEATURE_SYSTEM><FEATURE_GROUP><FEATURE_GROUP_ID>FG</FEATURE_GROUP_ID>"
         "<FEATURE_GROUP_NAME>Parts</FEATURE_GROUP_NAME>"
         "<FEATURE_TEMPLATE><FT_NAME>Colour</FT_NAME></FEATURE_TEMPLATE>"
         "<FEATURE_TEMPLATE type=\"free_entry\"><FT_NAME>Length</FT_NAME></FEATURE_TEMPLATE>"
         "</FEATURE_GROUP></FEATURE_SYSTEM>\n<CATALOG_GROUP_SYSTEM>"
         "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>ROOT</GROUP_ID><GROUP_NAME>All</GROUP_NAME>"
         "<PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>\n";
  for (int g = 0; g < kGroups; ++g)
    out << "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>G" << g << "</GROUP_ID><GROUP_NAME>Group " << g
        << "</GROUP_NAME><PARENT_ID>ROOT</PARENT_ID></CATALOG_STRUCTURE>\n";
  out << "</CATALOG_GROUP_SYSTEM>\n";
  // Values follow from the number, so the expected dumps can be calculated: article 95 gets colour
  // black (95 % 4 = 3), length "95 mm", unit C62 and price 15.5 (10 + 95 % 90).
  for (int a = 0; a < kArticles; ++a) {
    out << "<ARTICLE mode=\"new\">\n<SUPPLIER_AID>A-" << a << "</SUPPLIER_AID>\n<ARTICLE_DETAILS><DESCRIPTION_SHORT>Article "
        << a << "</DESCRIPTION_SHORT></ARTICLE_DETAILS>\n" << Features(kColours[a % 4], a)
        << "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>" << (a % 2 ? "C62" : "PK")
        << "</ORDER_UNIT></ARTICLE_ORDER_DETAILS>\n<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\">"
           "<PRICE_AMOUNT>"
        << 10 + a % 90 << ".5</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>\n";
    // Ten references, from A-1 to A-2 up to A-9001 to A-9002. Neither end is ever an updated or
    // deleted article, so the ALTERNATIVEPRODUCTS lines pass through both updates unchanged.
    if (a % 1000 == 1)
      out << "<ARTICLE_REFERENCE type=\"accessories\"><ART_ID_TO>A-" << a + 1 << "</ART_ID_TO></ARTICLE_REFERENCE>\n";
    out << "</ARTICLE>\n";
  }
  // Placements come after all the articles, which is why the references above cannot be resolved
  // while their articles are read.
  for (int a = 0; a < kArticles; ++a)
    out << "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>A-" << a << "</ART_ID><CATALOG_GROUP_ID>G" << a % kGroups
        << "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
  out << "</T_NEW_CATALOG>\n</BMECAT>\n";
}

// The three rules pick disjoint articles: remainders 0 and 50 of a hundred for updates and
// deletes, 7 and 57 for prices. That makes 100 updates, 100 deletes and 200 new prices, and no
// price is sent for a deleted article.
bool Updated(int a) { return a % 100 == 0; }
bool Deleted(int a) { return a % 100 == 50; }
bool Repriced(int a) { return a % 50 == 7; }
// New prices end in .25 and loaded ones in .5, so each repriced line really changes: article 7
// goes from 17.5 to 27.25.
std::string NewPrice(int a) { return std::to_string(20 + a % 70) + ".25"; }

// Updates of every hundredth article (new description, other feature values),
// deletes of every hundredth from 50 on, and an update of an unknown article.
void WriteProductUpdates(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << Header("T_UPDATE_PRODUCTS prev_version=\"1\"", "bmecat_update_products");
  for (int a = 0; a < kArticles; ++a) {
    if (Updated(a)) {
      // Updated numbers are multiples of 100 and so were loaded red; they become green, and the
      // length grows by one. The unit is repeated as loaded (PK for even numbers) so that it does
      // not show as a change. No price is sent, and the old one is expected to stay.
      out << "<ARTICLE mode=\"update\"><SUPPLIER_AID>A-" << a
          << "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Article " << a
          << " revised</DESCRIPTION_SHORT></ARTICLE_DETAILS>\n" << Features(kColours[(a + 1) % 4], a + 1)
          << "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>" << (a % 2 ? "C62" : "PK")
          << "</ORDER_UNIT></ARTICLE_ORDER_DETAILS></ARTICLE>\n";
    } else if (Deleted(a)) {
      out << "<ARTICLE mode=\"delete\"><SUPPLIER_AID>A-" << a << "</SUPPLIER_AID></ARTICLE>\n";
    }
  }
  // This number lies beyond the generated range. The article must be logged as not present while
  // the run still commits the rest.
  out << "<ARTICLE mode=\"update\"><SUPPLIER_AID>A-99999</SUPPLIER_AID></ARTICLE>\n</T_UPDATE_PRODUCTS>\n</BMECAT>\n";
}

// New prices for every fiftieth article from 7 on, and one unknown article.
void WritePriceUpdates(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << Header("T_UPDATE_PRICES prev_version=\"2\"", "bmecat_update_prices");
  for (int a = 0; a < kArticles; ++a) {
    if (!Repriced(a)) continue;
    out << "<ARTICLE mode=\"update\"><SUPPLIER_AID>A-" << a << "</SUPPLIER_AID><ARTICLE_PRICE_DETAILS>"
        << "<ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>" << NewPrice(a)
        << "</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS></ARTICLE>\n";
  }
  // Here the unknown article has no mode, yet the same "Unable to update" line is expected for it.
  out << "<ARTICLE><SUPPLIER_AID>A-99999</SUPPLIER_AID></ARTICLE>\n</T_UPDATE_PRICES>\n</BMECAT>\n";
}

// The article a dump line belongs to through its PRODUCTID (or
// ORIGINALPRODUCT), or -1.
int ArticleOf(const std::string& line) {
  // std::stoi stops at the "]" after the number. Lines that name no article, such as those of
  // PROPERTYENUM, give -1 and are copied unchanged by the callers.
  static const std::string marker = "[BIG-2,1.0,[Holt Supply,987654321],A-";
  const auto at = line.find(marker);
  if (at == std::string::npos) return -1;
  return std::stoi(line.substr(at + marker.size()));
}

// Replaces the first occurrence only. If the text is absent the test fails, but the line is
// returned as it was so that the comparison can go on.
std::string Replaced(std::string line, const std::string& from, const std::string& to) {
  const auto at = line.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in " << line;
  if (at != std::string::npos) line.replace(at, from.size(), to);
  return line;
}

// The dump the product updates should leave, made from the one before.
std::string AfterProductUpdates(const std::string& before) {
  std::string expected;
  for (const std::string& line : LinesOf(before)) {
    const int a = ArticleOf(line);
    // The "|" belongs to the prefix: without it PRODUCT would also match the PRODUCTPROPVALUE
    // lines.
    const bool product = line.rfind("PRODUCT|", 0) == 0;
    const bool values = line.rfind("PRODUCTPROPVALUE|", 0) == 0;
    const bool dependent = values || line.rfind("CATALOGPRODUCTPRICE|", 0) == 0 ||
                           line.rfind("PRODUCTSBYCATEGORY|", 0) == 0;
    // A deleted article loses its product line together with its values, price and placement.
    if (a >= 0 && Deleted(a) && (product || dependent)) continue;
    // The old values are dropped here and the new ones added after the loop.
    if (a >= 0 && Updated(a) && values) continue;
    if (a >= 0 && Updated(a) && product) {
      // The article names no manufacturer: MANUFACTURERID is written empty.
      const std::string revised = Replaced(line, "|PRODUCTDESCRIPTION=Article " + std::to_string(a) + "|",
                                           "|PRODUCTDESCRIPTION=Article " + std::to_string(a) + " revised|");
      expected += Replaced(revised, "|MANUFACTURERID=NULL|", "|MANUFACTURERID=|") + "\n";
      continue;
    }
    expected += line + "\n";
  }
  // For article 100 this adds Colour green and Length "101 mm". The lines go to the end and not to
  // their place in the dump, so the result has to be sorted before it is compared.
  for (int a = 0; a < kArticles; ++a) {
    if (!Updated(a)) continue;
    expected += "PRODUCTPROPVALUE|PRODUCTID=" + Key(a) + "|PROPERTYID=[Colour]|VALUE=" + kColours[(a + 1) % 4] + "\n";
    expected += "PRODUCTPROPVALUE|PRODUCTID=" + Key(a) + "|PROPERTYID=[Length]|VALUE=" + std::to_string(a + 1) + " mm\n";
  }
  return expected;
}

std::string AfterPriceUpdates(const std::string& before) {
  std::string expected;
  for (const std::string& line : LinesOf(before)) {
    const int a = ArticleOf(line);
    if (a >= 0 && Repriced(a) && line.rfind("CATALOGPRODUCTPRICE|", 0) == 0) {
      // The bars on both sides make the match cover the whole field. Article 107 goes from 27.5 to
      // 57.25.
      expected += Replaced(line, "|PRICE=" + std::to_string(10 + a % 90) + ".5|", "|PRICE=" + NewPrice(a) + "|") + "\n";
      continue;
    }
    expected += line + "\n";
  }
  return expected;
}

std::string Sorted(const std::string& dump) {
  std::vector<std::string> lines = LinesOf(dump);
  std::sort(lines.begin(), lines.end());
  return Joined(lines);
}

// The first lines where two dumps differ each way ("-" expected only, "+"
// actual only), for a readable failure.
std::string FirstDifferences(const std::string& expected, const std::string& actual) {
  // Each direction has its own limit of ten. Difference lists the lines gone first, so a shared
  // limit could hide the added ones completely.
  std::vector<std::string> shown;
  int gone = 0, added = 0;
  for (const std::string& line : Difference(expected, actual)) {
    int& count = line[0] == '-' ? gone : added;
    if (++count <= 10) shown.push_back(line);
  }
  return Joined(shown);
}

// The inherited SetUp starts the server and registers the partner that Header names. The base
// catalog of the other sequences is not loaded here.
class LargeUpdateSequence : public CatalogSequence {};

// Each expected dump is made from the real dump before it, changed by the same rules that wrote
// the document. Anything the document does not ask for therefore shows up as a difference,
// whichever table it is in.
TEST_P(LargeUpdateSequence, ProductAndPriceUpdatesOfATenThousandArticleCatalog) {
  const std::string catalogPath = server_->Folder() + "/big.xml";
  WriteNewCatalog(catalogPath);
  auto run = server_->RunZorvan({"/f", catalogPath, "/l", server_->LogPath(), "/lo", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err << run.log.substr(0, 4000);
  const std::string loaded = Dump();
  // A faulty load would carry over into the expected dumps, so the row counts are checked before
  // the dump serves as the starting point. They are assertions that end the test, since later
  // comparisons would mean little.
  ASSERT_EQ(TableLines(loaded, "PRODUCT").size(), static_cast<std::size_t>(kArticles));
  ASSERT_EQ(TableLines(loaded, "PRODUCTPROPVALUE").size(), static_cast<std::size_t>(2 * kArticles));
  // The references waited for the map section and were written at the end.
  ASSERT_EQ(TableLines(loaded, "ALTERNATIVEPRODUCTS").size(), static_cast<std::size_t>(kArticles / 1000));
  // Length has no lines here although it has 10,000 values: its template is of type free_entry.
  EXPECT_EQ(Joined(TableLines(loaded, "PROPERTYENUM")),
            "PROPERTYENUM|PROPERTYID=[Colour]|SEQUENCEID=1|VALUE=red\n"
            "PROPERTYENUM|PROPERTYID=[Colour]|SEQUENCEID=2|VALUE=green\n"
            "PROPERTYENUM|PROPERTYID=[Colour]|SEQUENCEID=3|VALUE=blue\n"
            "PROPERTYENUM|PROPERTYID=[Colour]|SEQUENCEID=4|VALUE=black\n");

  const std::string productsPath = server_->Folder() + "/products.xml";
  WriteProductUpdates(productsPath);
  run = server_->RunZorvan({"/f", productsPath, "/l", server_->LogPath(), "/lo", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err << run.log.substr(0, 4000);
  EXPECT_TRUE(LogHas(run, "Product A-99999 not present. Unable to update.")) << run.log.substr(0, 4000);
  const std::string updated = Dump();
  const std::string expectedUpdated = Sorted(AfterProductUpdates(loaded));
  // 10,000 less the 100 deleted articles leaves 9,900; the unknown article must not have added
  // one.
  EXPECT_EQ(TableLines(updated, "PRODUCT").size(), static_cast<std::size_t>(kArticles - kArticles / 100));
  // Compared as a bool so that a failure prints at most twenty differing lines and not two
  // complete dumps.
  EXPECT_TRUE(Sorted(updated) == expectedUpdated) << FirstDifferences(expectedUpdated, Sorted(updated));

  const std::string pricesPath = server_->Folder() + "/prices.xml";
  WritePriceUpdates(pricesPath);
  run = server_->RunZorvan({"/f", pricesPath, "/l", server_->LogPath(), "/lo", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err << run.log.substr(0, 4000);
  EXPECT_TRUE(LogHas(run, "Product A-99999 not present. Unable to update.")) << run.log.substr(0, 4000);
  const std::string repriced = Dump();
  // Built on the dump after the product updates, not on the first one, so those changes must still
  // be there after the price run.
  const std::string expectedRepriced = Sorted(AfterPriceUpdates(updated));
  EXPECT_TRUE(Sorted(repriced) == expectedRepriced) << FirstDifferences(expectedRepriced, Sorted(repriced));
  // 200 repriced articles, each with its old line gone and a new one added, make 400.
  EXPECT_EQ(Difference(updated, repriced).size(), 2u * (kArticles / 50)) << "one price line out, one in, per article";
}

INSTANTIATE_TEST_SUITE_P(Backends, LargeUpdateSequence, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
