// BMEcat 2005 documents reach the section readers in the names of 1.2: a
// 2005 document and its 1.2 counterpart hand every reader the same events,
// in both read modes; of a text in several languages the readers get the
// catalog's language, else the first; a 1.2 document is not translated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "bmecat/DocumentReader.h"
#include "bmecat/Reading2005.h"
#include "bmecat/Vocabulary2005.h"
#include "bmecat/XmlTestWorld.h"

namespace zorvan::bmecat {

// GoogleTest finds this printer through the namespace of its argument, so it has to stand out here
// and not in the unnamed namespace below, where the lookup would miss it. Failure messages then
// show the mode by name.
inline void PrintTo(ReadMode mode, std::ostream* out) {
  *out << (mode == ReadMode::Sequential ? "Sequential" : "ReadAhead");
}

namespace {

using xmltest::Event;
using xmltest::World;

// The fixture holds no state. It only carries the read mode, so each TEST_P below runs once per
// mode and passes GetParam() on to Transcript.
class Reading2005InBothModes : public ::testing::TestWithParam<ReadMode> {};

// GoogleTest accepts only letters, digits and underscores in the name of a parameter, and each
// name may occur once in a suite. A further mode needs a name of its own here, since everything
// but Sequential is now called ReadAhead.
std::string ModeName(const ::testing::TestParamInfo<ReadMode>& mode) {
  return mode.param == ReadMode::Sequential ? "Sequential" : "ReadAhead";
}

// The names come out as Modes/Reading2005InBothModes.<test>/Sequential and .../ReadAhead, which is
// what a test filter has to match.
INSTANTIATE_TEST_SUITE_P(Modes, Reading2005InBothModes, ::testing::Values(ReadMode::Sequential, ReadMode::ReadAhead),
                         ModeName);

// What the readers were handed, one line per event; texts of white space only
// are left out, the attributes follow their tag.
std::vector<std::string> Transcript(const std::string& document, ReadMode mode) {
  // A fresh world for each call keeps the events of one parse out of the next, so two transcripts
  // can be compared as wholes.
  World world;
  // An ASSERT cannot be used in a function that returns a value. After a failed parse the function
  // therefore goes on and returns the events recorded up to then, and the caller's comparison
  // reports as well.
  EXPECT_TRUE(ParseMemory(document, &world.dispatcher, world.log, mode)) << world.LogText();
  std::vector<std::string> lines;
  for (const Event& e : world.events) {
    // Only an empty text is dropped here. A text that still held a blank would stay as a line and
    // shift the line counts that From and WithoutPathTexts work with.
    if (e.kind == 3 && e.text.empty()) continue;
    // Kind 1 is a start tag, kind 2 an end tag and the rest is text. The bracket and the quote are
    // never closed: the text 123 for the header reader becomes "header '123". The expected lists
    // and the fixed offsets further down (8 after "header <", 10 after "articles '") rely on this
    // form.
    std::string line = e.reader + (e.kind == 1 ? " <" : e.kind == 2 ? " </" : " '") + e.text;
    // Attributes are written in the order they were recorded, so a comparison of two transcripts
    // also fails when only their order differs.
    for (const auto& [name, value] : e.attributes) line += " " + name + "=" + value;
    lines.push_back(line);
  }
  return lines;
}

// The `count` lines from the first that starts with `first`.
std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& first, std::size_t count) {
  // rfind with position 0 is a test for a prefix, so "articles <ARTICLE" would also match
  // "articles <ARTICLE_DETAILS". It finds the article itself because that tag comes first. The end
  // is cut to the list: with 10 lines, a match at 8 and a count of 4, min(10, 12) leaves two
  // lines.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(first, 0) == 0)
      return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                      lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), i + count)));
  // Without a match the list is empty, so a caller that compares it with expected lines fails
  // instead of reading past the end.
  return {};
}

// Takes out the elements handed on under a path ("<A/B", its text, "</A/B")
// and returns their start and text lines.
std::vector<std::string> WithoutPathTexts(std::vector<std::string>& lines) {
  std::vector<std::string> kept, taken;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The search for the slash starts at tag + 3, behind the blank, the bracket and one more
    // character. In "features </FT_NAME" the slash at tag + 2 is thus not taken for a path, while
    // "features <FEATURE_CONTENT/FT_DATATYPE" qualifies. End tags of paths are ruled out by the
    // compare, because they are removed together with their start.
    const std::size_t tag = lines[i].find(" <");
    const bool path = tag != std::string::npos && lines[i].find('/', tag + 3) != std::string::npos &&
                      lines[i].compare(tag, 3, " </") != 0;
    // A path element is expected as three lines in a row: start, text and end. Near the end of the
    // list, where three lines no longer fit, the line is kept, so that i + 1 and i + 2 stay within
    // bounds.
    if (!path || i + 2 >= lines.size()) {
      kept.push_back(lines[i]);
      continue;
    }
    taken.push_back(lines[i]);
    taken.push_back(lines[i + 1]);
    // Together with the loop's own step this passes over the text and the end tag. The end tag is
    // neither compared nor returned, so the caller sees two lines for each element.
    i += 2;
  }
  // The caller's list is replaced by what was kept, so the caller can check the path texts and the
  // remaining lines separately.
  lines = kept;
  return taken;
}

// Namespace and version are separate so that a test can combine them freely. An empty ns leaves
// out the xmlns attribute altogether instead of writing an empty one, which leaves the version as
// the only sign of a 2005 document.
std::string Root2005(const std::string& body, const std::string& ns = "http://www.bmecat.org/bmecat/2005",
                     const std::string& version = "2005") {
  return "<BMECAT version=\"" + version + "\"" + (ns.empty() ? "" : " xmlns=\"" + ns + "\"") + ">" + body +
         "</BMECAT>";
}

// The 1.2 counterpart of Root2005. Both wrap the same kind of body, so a difference between two
// transcripts comes from the translation and not from the frame.
std::string Root12(const std::string& body) {
  return "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">" + body +
         "</BMECAT>";
}

// Valid in both versions, so it can stand in front of either body. It makes deu the catalog's
// language, which decides between texts in the tests that use it.
const char* const kHeader = "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>C-1</CATALOG_ID></CATALOG></HEADER>";

// One product of every part the readers store, in 2005's names and in 1.2's.
const char* const kProduct2005 = R"(<PRODUCT mode="new"><SUPPLIER_PID>P-1</SUPPLIER_PID>
<PRODUCT_DETAILS><DESCRIPTION_SHORT>Kurz</DESCRIPTION_SHORT><INTERNATIONAL_PID type="gtin">4001</INTERNATIONAL_PID>
<MANUFACTURER_PID>M-1</MANUFACTURER_PID><MANUFACTURER_NAME>Maker</MANUFACTURER_NAME>
<DELIVERY_TIME>2</DELIVERY_TIME></PRODUCT_DETAILS>
<PRODUCT_FEATURES><REFERENCE_FEATURE_SYSTEM_NAME>ECLASS-5.1</REFERENCE_FEATURE_SYSTEM_NAME>
<REFERENCE_FEATURE_GROUP_ID>19</REFERENCE_FEATURE_GROUP_ID>
<FEATURE><FNAME>Volt</FNAME><FVALUE>110</FVALUE><FVALUE>220</FVALUE><FUNIT>VLT</FUNIT></FEATURE></PRODUCT_FEATURES>
<PRODUCT_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT><PRICE_QUANTITY>1</PRICE_QUANTITY>
<QUANTITY_MIN>1</QUANTITY_MIN><QUANTITY_INTERVAL>1</QUANTITY_INTERVAL></PRODUCT_ORDER_DETAILS>
<PRODUCT_PRICE_DETAILS><DATETIME type="valid_start_date"><DATE>2001-01-01</DATE></DATETIME>
<PRODUCT_PRICE price_type="net_list"><PRICE_AMOUNT>9.5</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY>
<TAX>0.19</TAX><LOWER_BOUND>1</LOWER_BOUND><TERRITORY>DE</TERRITORY></PRODUCT_PRICE></PRODUCT_PRICE_DETAILS>
<MIME_INFO><MIME><MIME_TYPE>image/jpeg</MIME_TYPE><MIME_SOURCE>p.jpg</MIME_SOURCE></MIME></MIME_INFO>
<PRODUCT_REFERENCE type="similar"><PROD_ID_TO>P-2</PROD_ID_TO><CATALOG_ID>C-1</CATALOG_ID></PRODUCT_REFERENCE>
</PRODUCT>
<PRODUCT_TO_CATALOGGROUP_MAP mode="new"><PROD_ID>P-1</PROD_ID><CATALOG_GROUP_ID>G-1</CATALOG_GROUP_ID>
<PRODUCT_TO_CATALOGGROUP_MAP_ORDER>3</PRODUCT_TO_CATALOGGROUP_MAP_ORDER></PRODUCT_TO_CATALOGGROUP_MAP>)";

// This must match kProduct2005 element for element, in order, texts and attributes, because the
// two transcripts are compared whole. An element added to one needs its counterpart in the other.
// Note that INTERNATIONAL_PID with type gtin stands here as EAN and keeps its type attribute.
const char* const kArticle12 = R"(<ARTICLE mode="new"><SUPPLIER_AID>P-1</SUPPLIER_AID>
<ARTICLE_DETAILS><DESCRIPTION_SHORT>Kurz</DESCRIPTION_SHORT><EAN type="gtin">4001</EAN>
<MANUFACTURER_AID>M-1</MANUFACTURER_AID><MANUFACTURER_NAME>Maker</MANUFACTURER_NAME>
<DELIVERY_TIME>2</DELIVERY_TIME></ARTICLE_DETAILS>
<ARTICLE_FEATURES><REFERENCE_FEATURE_SYSTEM_NAME>ECLASS-5.1</REFERENCE_FEATURE_SYSTEM_NAME>
<REFERENCE_FEATURE_GROUP_ID>19</REFERENCE_FEATURE_GROUP_ID>
<FEATURE><FNAME>Volt</FNAME><FVALUE>110</FVALUE><FVALUE>220</FVALUE><FUNIT>VLT</FUNIT></FEATURE></ARTICLE_FEATURES>
<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT><PRICE_QUANTITY>1</PRICE_QUANTITY>
<QUANTITY_MIN>1</QUANTITY_MIN><QUANTITY_INTERVAL>1</QUANTITY_INTERVAL></ARTICLE_ORDER_DETAILS>
<ARTICLE_PRICE_DETAILS><DATETIME type="valid_start_date"><DATE>2001-01-01</DATE></DATETIME>
<ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>9.5</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY>
<TAX>0.19</TAX><LOWER_BOUND>1</LOWER_BOUND><TERRITORY>DE</TERRITORY></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>
<MIME_INFO><MIME><MIME_TYPE>image/jpeg</MIME_TYPE><MIME_SOURCE>p.jpg</MIME_SOURCE></MIME></MIME_INFO>
<ARTICLE_REFERENCE type="similar"><ART_ID_TO>P-2</ART_ID_TO><CATALOG_ID>C-1</CATALOG_ID></ARTICLE_REFERENCE>
</ARTICLE>
<ARTICLE_TO_CATALOGGROUP_MAP mode="new"><ART_ID>P-1</ART_ID><CATALOG_GROUP_ID>G-1</CATALOG_GROUP_ID>
<ARTICLE_TO_CATALOGGROUP_MAP_ORDER>3</ARTICLE_TO_CATALOGGROUP_MAP_ORDER></ARTICLE_TO_CATALOGGROUP_MAP>)";

TEST_P(Reading2005InBothModes, AProductReachesTheReadersAsItsArticleWould) {
  // The same product is sent through each of the three transactions, as the translation must not
  // depend on which of them encloses it.
  for (const char* transaction : {"T_NEW_CATALOG", "T_UPDATE_PRODUCTS", "T_UPDATE_PRICES"}) {
    SCOPED_TRACE(transaction);
    const std::string open = std::string("<") + transaction + ">";
    const std::string close = std::string("</") + transaction + ">";
    const auto translated = Transcript(Root2005(kHeader + open + kProduct2005 + close), GetParam());
    const auto original = Transcript(Root12(kHeader + open + kArticle12 + close), GetParam());
    EXPECT_EQ(translated, original);
    // Two transcripts that are both empty would be equal as well. The lower bound makes sure that
    // the products really reached the readers.
    EXPECT_GT(translated.size(), 60u);
  }
}

TEST_P(Reading2005InBothModes, EveryNamespaceAndVersionOfThe2005FamilyIsTranslated) {
  // The roots include a document with no namespace, known by its version alone, and one whose
  // namespace says 2005.1 while its version says 2005.
  const std::vector<std::pair<std::string, std::string>> roots = {
      {"http://www.bmecat.org/bmecat/2005", "2005"},   {"http://www.bmecat.org/bmecat/2005fd", "2005"},
      {"http://www.bmecat.org/bmecat/2005.1", "2005.1"}, {"http://www.bmecat.org/bmecat/2005.2", "2005.2"},
      {"http://www.bmecat.org/bmecat/2005+onto", "2005"}, {"", "2005"},
      {"http://www.bmecat.org/bmecat/2005.1", "2005"}};
  for (const auto& [ns, version] : roots) {
    SCOPED_TRACE(ns + " " + version);
    const auto lines = Transcript(
        Root2005(std::string(kHeader) + "<T_NEW_CATALOG><PRODUCT><SUPPLIER_PID>P-1</SUPPLIER_PID></PRODUCT>"
                                        "</T_NEW_CATALOG>",
                 ns, version),
        GetParam());
    // Were the root not recognised, no line would start with "articles <ARTICLE" and From would
    // return an empty list. The fourth line shows that the end tag is renamed along with its
    // start.
    EXPECT_EQ(From(lines, "articles <ARTICLE", 4), (std::vector<std::string>{"articles <ARTICLE", "articles <SUPPLIER_AID", "articles 'P-1",
                                                  "articles </SUPPLIER_AID"}));
  }
}

// What 2005 gives by reference reaches the readers as the 1.2 elements it
// stands for: a CLASSIFICATION_SYSTEM as FEATURE_SYSTEM (its groups naming
// the system's templates by FT_IDREF), a FEATURE's FT_IDREF, FTEMPLATE and
// VALUE_IDREF as FNAME and FVALUE, and a price block's VALID_START_DATE (with
// a time) and VALID_END_DATE as DATETIME with DATE (and TIME). The FT_IDREFs of a
// template's FT_DEPENDENCIES name other templates and change nothing.
TEST_P(Reading2005InBothModes, ReferencesReachTheReadersAsThe12ElementsTheyNameWould) {
  // The two templates differ on purpose. F-1 lists a value and has order 4, which its group entry
  // does not repeat; F-2 lists no values and gets its order 2 only in the group. Both
  // FT_DEPENDENCIES of F-2 name F-1, so a reader of references that ignored the nesting would give
  // Breite the name Farbe.
  const std::string system2005 = R"(<CLASSIFICATION_SYSTEM><CLASSIFICATION_SYSTEM_NAME>S</CLASSIFICATION_SYSTEM_NAME>
<ALLOWED_VALUES><ALLOWED_VALUE><ALLOWED_VALUE_ID>V-1</ALLOWED_VALUE_ID><ALLOWED_VALUE_NAME>rot</ALLOWED_VALUE_NAME>
</ALLOWED_VALUE></ALLOWED_VALUES>
<CLASSIFICATION_SYSTEM_FEATURE_TEMPLATES>
<CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE><FT_ID>F-1</FT_ID><FT_NAME>Farbe</FT_NAME><FEATURE_CONTENT>
<FT_DATATYPE>string</FT_DATATYPE><FT_VALUES><FT_VALUE><VALUE_IDREF>V-1</VALUE_IDREF></FT_VALUE></FT_VALUES>
<FT_ORDER>4</FT_ORDER></FEATURE_CONTENT></CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE>
<CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE><FT_ID>F-2</FT_ID><FT_NAME>Breite</FT_NAME>
<FT_DEPENDENCIES><FT_IDREF>F-1</FT_IDREF></FT_DEPENDENCIES></CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE>
</CLASSIFICATION_SYSTEM_FEATURE_TEMPLATES>
<CLASSIFICATION_GROUPS><CLASSIFICATION_GROUP><CLASSIFICATION_GROUP_ID>G-1</CLASSIFICATION_GROUP_ID>
<CLASSIFICATION_GROUP_NAME>Gruppe</CLASSIFICATION_GROUP_NAME><CLASSIFICATION_GROUP_FEATURE_TEMPLATES>
<CLASSIFICATION_GROUP_FEATURE_TEMPLATE><FT_IDREF>F-1</FT_IDREF></CLASSIFICATION_GROUP_FEATURE_TEMPLATE>
<CLASSIFICATION_GROUP_FEATURE_TEMPLATE><FT_IDREF>F-2</FT_IDREF><FT_ORDER>2</FT_ORDER>
<FT_DEPENDENCIES><FT_IDREF>F-1</FT_IDREF></FT_DEPENDENCIES></CLASSIFICATION_GROUP_FEATURE_TEMPLATE>
</CLASSIFICATION_GROUP_FEATURE_TEMPLATES></CLASSIFICATION_GROUP></CLASSIFICATION_GROUPS></CLASSIFICATION_SYSTEM>)";
  // Farbe has order 4, taken from the system's template because the group gives none, while Breite
  // has the group's own 2. The template with a value list is expected without a type, the one
  // without values as free_entry.
  const std::string system12 = R"(<FEATURE_SYSTEM><FEATURE_SYSTEM_NAME>S</FEATURE_SYSTEM_NAME><FEATURE_GROUP><FEATURE_GROUP_ID>G-1</FEATURE_GROUP_ID>
<FEATURE_GROUP_NAME>Gruppe</FEATURE_GROUP_NAME>
<FEATURE_TEMPLATE><FT_NAME>Farbe</FT_NAME><FT_ORDER>4</FT_ORDER></FEATURE_TEMPLATE>
<FEATURE_TEMPLATE type="free_entry"><FT_NAME>Breite</FT_NAME><FT_ORDER>2</FT_ORDER></FEATURE_TEMPLATE>
</FEATURE_GROUP></FEATURE_SYSTEM>)";
  // The four features each name their template in another way: directly by F-1 with value V-1, by
  // an FTEMPLATE holding only the id F-2, by an FTEMPLATE with its own name for an id the system
  // does not have, and by an FREF to F-2.
  const std::string product2005 = R"(<PRODUCT><SUPPLIER_PID>P-1</SUPPLIER_PID><PRODUCT_FEATURES>
<REFERENCE_FEATURE_GROUP_ID>G-1</REFERENCE_FEATURE_GROUP_ID>
<FEATURE><FT_IDREF>F-1</FT_IDREF><VALUE_IDREF>V-1</VALUE_IDREF></FEATURE>
<FEATURE><FTEMPLATE><FT_ID>F-2</FT_ID><FT_DEPENDENCIES><FT_IDREF>F-1</FT_IDREF></FT_DEPENDENCIES></FTEMPLATE>
<FVALUE>3</FVALUE></FEATURE>
<FEATURE><FTEMPLATE><FT_ID>X</FT_ID><FT_NAME>Tiefe</FT_NAME></FTEMPLATE><FVALUE>4</FVALUE></FEATURE>
<FEATURE><FREF><REFERENCE_FEATURE_SYSTEM_NAME>S</REFERENCE_FEATURE_SYSTEM_NAME><FT_IDREF>F-2</FT_IDREF></FREF>
<FVALUE>5</FVALUE></FEATURE></PRODUCT_FEATURES>
<PRODUCT_PRICE_DETAILS><VALID_START_DATE>2026-01-01T08:00:00</VALID_START_DATE>
<VALID_END_DATE>2026-12-31</VALID_END_DATE></PRODUCT_PRICE_DETAILS></PRODUCT>)";
  // The names come out as Farbe, Breite, Tiefe and Breite, and V-1 becomes rot. The start date is
  // split at its T into 2026-01-01 and 08:00:00; the end date has no time, so its DATETIME has no
  // TIME.
  const std::string article12 = R"(<ARTICLE><SUPPLIER_AID>P-1</SUPPLIER_AID><ARTICLE_FEATURES>
<REFERENCE_FEATURE_GROUP_ID>G-1</REFERENCE_FEATURE_GROUP_ID>
<FEATURE><FNAME>Farbe</FNAME><FVALUE>rot</FVALUE></FEATURE>
<FEATURE><FNAME>Breite</FNAME><FVALUE>3</FVALUE></FEATURE>
<FEATURE><FNAME>Tiefe</FNAME><FVALUE>4</FVALUE></FEATURE>
<FEATURE><FNAME>Breite</FNAME><FVALUE>5</FVALUE></FEATURE></ARTICLE_FEATURES>
<ARTICLE_PRICE_DETAILS><DATETIME type="valid_start_date"><DATE>2026-01-01</DATE><TIME>08:00:00</TIME></DATETIME>
<DATETIME type="valid_end_date"><DATE>2026-12-31</DATE></DATETIME></ARTICLE_PRICE_DETAILS></ARTICLE>)";
  // Not const, since WithoutPathTexts below shortens this list in place.
  auto translated =
      Transcript(Root2005(kHeader + ("<T_NEW_CATALOG>" + system2005 + product2005 + "</T_NEW_CATALOG>")), GetParam());
  const auto original =
      Transcript(Root12(kHeader + ("<T_NEW_CATALOG>" + system12 + article12 + "</T_NEW_CATALOG>")), GetParam());
  // The templates' texts that no 1.2 element stands for reach the reader
  // inside the group's template, under their path below the template; a
  // FEATURE's FTEMPLATE and FREF likewise, under their path from it.
  EXPECT_EQ(WithoutPathTexts(translated),
            (std::vector<std::string>{"features <FEATURE_CONTENT/FT_DATATYPE", "features 'string",
                                      "features <FEATURE_CONTENT/FT_VALUES/FT_VALUE/VALUE_IDREF", "features 'V-1",
                                      "features <FT_DEPENDENCIES/FT_IDREF", "features 'F-1",
                                      "features <FT_DEPENDENCIES/FT_IDREF", "features 'F-1",
                                      "articles <FTEMPLATE/FT_DEPENDENCIES/FT_IDREF", "articles 'F-1",
                                      "articles <FREF/REFERENCE_FEATURE_SYSTEM_NAME", "articles 'S"}));
  // This holds only after the call above has taken the path lines out of `translated`; in the
  // opposite order the additional lines would make the lists differ.
  EXPECT_EQ(translated, original);
  EXPECT_GT(translated.size(), 60u);
}

// The header's supplier given as a PARTY reaches the header reader as the
// SUPPLIER it stands for, after the header's other elements; a SUPPLIER_IDREF
// that names no PARTY reaches it as it is; another PARTY's texts reach it
// under their paths.
TEST_P(Reading2005InBothModes, TheSuppliersPartyReachesTheHeaderReaderAsSupplier) {
  const std::string catalog = "<CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>C-1</CATALOG_ID></CATALOG>";
  // The buyer stands first, so taking simply the first PARTY would give the wrong supplier. The
  // supplier has two ids, and S-1 is the second of them, so a match on the first id alone would
  // miss it.
  const std::string parties = R"(<PARTIES><PARTY><PARTY_ID>B-1</PARTY_ID><PARTY_ROLE>buyer</PARTY_ROLE>
<ADDRESS><NAME>Kunde</NAME></ADDRESS></PARTY><PARTY><PARTY_ID type="duns">123</PARTY_ID><PARTY_ID>S-1</PARTY_ID>
<PARTY_ROLE>supplier</PARTY_ROLE><ADDRESS type="supplier"><NAME>Lieferant</NAME></ADDRESS></PARTY></PARTIES>)";
  struct Case {
    const char* name;
    std::string header;
    std::vector<std::string> supplier;  // the header reader's lines from the first SUPPLIER
  };
  // Both ids are handed on as SUPPLIER_ID, and the address's NAME becomes SUPPLIER_NAME.
  // PARTY_ROLE keeps its name. The closing HEADER line is part of the list to prove that nothing
  // follows the supplier.
  const std::vector<std::string> fromParty = {
      "header <SUPPLIER",    "header <SUPPLIER_ID type=duns", "header '123",        "header </SUPPLIER_ID",
      "header <SUPPLIER_ID", "header 'S-1",                    "header </SUPPLIER_ID", "header <PARTY_ROLE",
      "header 'supplier",    "header </PARTY_ROLE",            "header <ADDRESS type=supplier", "header <SUPPLIER_NAME",
      "header 'Lieferant",   "header </SUPPLIER_NAME",         "header </ADDRESS",     "header </SUPPLIER",
      "header </HEADER"};
  // In the second case the only reference names the buyer, so the supplier has to be found by its
  // role. In the third a PARTY with the supplier role exists too, yet the reference S-9 is kept
  // and no SUPPLIER is made from that role.
  const std::vector<Case> cases = {
      {"by SUPPLIER_IDREF", "<SUPPLIER_IDREF>S-1</SUPPLIER_IDREF>" + parties, fromParty},
      {"by its role", "<DOCUMENT_CREATOR_IDREF>B-1</DOCUMENT_CREATOR_IDREF>" + parties, fromParty},
      {"naming no PARTY", R"(<SUPPLIER_IDREF type="duns">S-9</SUPPLIER_IDREF>)" + parties,
       {"header <SUPPLIER_IDREF type=duns", "header 'S-9", "header </SUPPLIER_IDREF", "header </HEADER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = Transcript(Root2005("<HEADER>" + catalog + c.header + "</HEADER><T_NEW_CATALOG/>"), GetParam());
    // "header <" takes up 8 characters, so the cut falls at the first blank after the tag's name:
    // "header <SUPPLIER_IDREF type=duns" is searched as "header <SUPPLIER_IDREF". A wrong
    // attribute then shows as a differing line instead of an empty list.
    const std::string first = c.supplier.front().substr(0, c.supplier.front().find(' ', 8));
    EXPECT_EQ(From(lines, first, c.supplier.size()), c.supplier);
    // The buyer's PARTY reaches the reader by its texts, each under its path
    // from the PARTY, for the log to name them.
    EXPECT_EQ(From(lines, "header <PARTY/ADDRESS/NAME", 3),
              (std::vector<std::string>{"header <PARTY/ADDRESS/NAME", "header 'Kunde", "header </PARTY/ADDRESS/NAME"}));
    // The supplier's PARTY also has ids, but the buyer's comes first in the document, so the first
    // match has to be B-1.
    EXPECT_EQ(From(lines, "header <PARTY/PARTY_ID", 3),
              (std::vector<std::string>{"header <PARTY/PARTY_ID", "header 'B-1", "header </PARTY/PARTY_ID"}));
    for (const std::string& line : lines) {
      if (line.find("PARTY/") != std::string::npos || line.find("Kunde") != std::string::npos) continue;
      // A line without "PART" gives npos on both sides and passes, and PARTY_ROLE is found at the
      // same place by both searches. A leftover such as "header <PARTIES" gives 8 against npos and
      // fails.
      EXPECT_EQ(line.find("PART"), line.find("PARTY_ROLE")) << line;
    }
  }
}

// Names whose translation depends on where they stand or on an attribute.
TEST_P(Reading2005InBothModes, NamesAreTranslatedOnlyWhereTheyMeanThe12Element) {
  struct Case {
    const char* product;      // the inside of a PRODUCT
    const char* readerSees;   // the name the article reader gets
  };
  // The type is compared without regard to case, and a missing type counts as neither ean nor
  // gtin. PROD_ID and SUPPLIER_PID do have 1.2 names, but under a PRODUCT_TO_CATALOGGROUP_MAP and
  // directly under PRODUCT; below the parents used here they stay as they are.
  const Case cases[] = {
      {R"(<PRODUCT_DETAILS><INTERNATIONAL_PID type="ean">1</INTERNATIONAL_PID></PRODUCT_DETAILS>)", "EAN"},
      {R"(<PRODUCT_DETAILS><INTERNATIONAL_PID type="GTIN">1</INTERNATIONAL_PID></PRODUCT_DETAILS>)", "EAN"},
      {R"(<PRODUCT_DETAILS><INTERNATIONAL_PID type="isbn">1</INTERNATIONAL_PID></PRODUCT_DETAILS>)",
       "INTERNATIONAL_PID"},
      {R"(<PRODUCT_DETAILS><INTERNATIONAL_PID>1</INTERNATIONAL_PID></PRODUCT_DETAILS>)", "INTERNATIONAL_PID"},
      {R"(<PRODUCT_CONFIG_DETAILS><PROD_ID>1</PROD_ID></PRODUCT_CONFIG_DETAILS>)", "PROD_ID"},
      {R"(<PRODUCT_LOGISTIC_DETAILS><SUPPLIER_PID>1</SUPPLIER_PID></PRODUCT_LOGISTIC_DETAILS>)", "SUPPLIER_PID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    const auto lines = Transcript(
        Root2005(std::string(kHeader) + "<T_NEW_CATALOG><PRODUCT>" + c.product + "</PRODUCT></T_NEW_CATALOG>"),
        GetParam());
    const std::vector<std::string> inside = From(lines, "articles <ARTICLE", 4);
    // An ASSERT, because the next line reads inside[2]. The four lines are the start of the
    // ARTICLE, the start of the parent, the start of the element in question and its text.
    ASSERT_EQ(inside.size(), 4u);
    // The name starts at 10, after "articles <". Cutting at the first blank from 11 on drops the
    // attributes, so the whole name is compared and not merely its beginning.
    EXPECT_EQ(inside[2].substr(0, inside[2].find(' ', 11)), std::string("articles <") + c.readerSees);
  }
}

// A transcript's start tag of an element in a language not taken: its name
// holds its language and the one taken (and it has no attributes).
bool IsNotChosenStart(const std::string& line) {
  // Expects a line with a tag. For an end tag the name keeps its leading slash; what is returned
  // then has no effect on the callers, as the next text follows a start tag that sets their flag
  // anew.
  const std::string name = line.substr(line.find('<') + 1);
  return name.find('=') == std::string::npos && SplitNotChosenName(name).has_value();
}

TEST_P(Reading2005InBothModes, TextsInSeveralLanguagesGiveTheCatalogsLanguageElseTheFirst) {
  struct Case {
    const char* name;
    const char* catalog;   // the inside of the header's CATALOG
    const char* details;   // the inside of PRODUCT_DETAILS
    std::vector<std::string> header;    // the LANGUAGE texts the header reader gets
    std::vector<std::string> articles;  // the texts the article reader gets
    // The texts it gets under the name of a language not taken.
    std::vector<std::string> notTaken;
  };
  // The choice is made for each run of elements of the same name. In "two runs" DESCRIPTION_SHORT
  // gives Kurz, while DESCRIPTION_LONG exists only in eng and is taken as the first of its own
  // run. With several LANGUAGE elements the header reader gets the text of the chosen one alone:
  // the one marked default, otherwise the first.
  const Case cases[] = {
      {"catalog language second", "<LANGUAGE>deu</LANGUAGE>",
       R"(<DESCRIPTION_SHORT lang="eng">Short</DESCRIPTION_SHORT><DESCRIPTION_SHORT lang="deu">Kurz</DESCRIPTION_SHORT>)",
       {"deu"}, {"Kurz"}, {"Short"}},
      {"catalog language first", "<LANGUAGE>deu</LANGUAGE>",
       R"(<DESCRIPTION_SHORT lang="deu">Kurz</DESCRIPTION_SHORT><DESCRIPTION_SHORT lang="eng">Short</DESCRIPTION_SHORT>)",
       {"deu"}, {"Kurz"}, {"Short"}},
      {"none in the catalog language", "<LANGUAGE>fra</LANGUAGE>",
       R"(<DESCRIPTION_SHORT lang="eng">Short</DESCRIPTION_SHORT><DESCRIPTION_SHORT lang="deu">Kurz</DESCRIPTION_SHORT>)",
       {"fra"}, {"Short"}, {"Kurz"}},
      {"the default language", R"(<LANGUAGE>eng</LANGUAGE><LANGUAGE default="true">deu</LANGUAGE>)",
       R"(<DESCRIPTION_SHORT lang="eng">Short</DESCRIPTION_SHORT><DESCRIPTION_SHORT lang="deu">Kurz</DESCRIPTION_SHORT>)",
       {"deu"}, {"Kurz"}, {"Short"}},
      {"no default: the first", R"(<LANGUAGE>eng</LANGUAGE><LANGUAGE>deu</LANGUAGE>)",
       R"(<DESCRIPTION_SHORT lang="deu">Kurz</DESCRIPTION_SHORT><DESCRIPTION_SHORT lang="eng">Short</DESCRIPTION_SHORT>)",
       {"eng"}, {"Short"}, {"Kurz"}},
      {"language in upper case", "<LANGUAGE>deu</LANGUAGE>",
       R"(<DESCRIPTION_SHORT lang="ENG">Short</DESCRIPTION_SHORT><DESCRIPTION_SHORT lang="DEU">Kurz</DESCRIPTION_SHORT>)",
       {"deu"}, {"Kurz"}, {"Short"}},
      {"no lang attributes", "<LANGUAGE>deu</LANGUAGE>",
       R"(<DESCRIPTION_SHORT>Kurz</DESCRIPTION_SHORT><MANUFACTURER_NAME>Maker</MANUFACTURER_NAME>)", {"deu"},
       {"Kurz", "Maker"}, {}},
      {"two runs", "<LANGUAGE>deu</LANGUAGE>",
       R"(<DESCRIPTION_SHORT lang="eng">Short</DESCRIPTION_SHORT><DESCRIPTION_SHORT lang="deu">Kurz</DESCRIPTION_SHORT>)"
       R"(<DESCRIPTION_LONG lang="eng">Long</DESCRIPTION_LONG><MANUFACTURER_NAME>Maker</MANUFACTURER_NAME>)",
       {"deu"}, {"Kurz", "Long", "Maker"}, {"Short"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = Transcript(Root2005(std::string("<HEADER><CATALOG>") + c.catalog +
                                           "</CATALOG></HEADER><T_NEW_CATALOG><PRODUCT><PRODUCT_DETAILS>" + c.details +
                                           "</PRODUCT_DETAILS></PRODUCT></T_NEW_CATALOG>"),
                                  GetParam());
    std::vector<std::string> header, articles, notTaken;
    bool inNotTaken = false;
    for (const std::string& line : lines) {
      // Each tag line sets the flag again, and a text belongs to the tag seen last before it.
      if (line.rfind("articles <", 0) == 0) inNotTaken = IsNotChosenStart(line);
      if (line.rfind("header '", 0) == 0) header.push_back(line.substr(8));
      if (line.rfind("articles '", 0) == 0) (inNotTaken ? notTaken : articles).push_back(line.substr(10));
    }
    EXPECT_EQ(header, c.header);
    // Taken and untaken texts are collected in two lists, so each list's order is checked but not
    // how the two interleave.
    EXPECT_EQ(articles, c.articles);
    EXPECT_EQ(notTaken, c.notTaken);
  }
}

TEST_P(Reading2005InBothModes, SeveralValuesInTheCatalogsLanguageAreAllKept) {
  // The FVALUE elements form one run that alternates between eng and deu. The choice is therefore
  // one of language and not of a single element: stopping at the first match would lose blau.
  const auto lines = Transcript(
      Root2005(std::string(kHeader) +
               R"(<T_NEW_CATALOG><PRODUCT><PRODUCT_FEATURES><FEATURE><FNAME lang="eng">Colour</FNAME>)"
               R"(<FNAME lang="deu">Farbe</FNAME><FVALUE lang="eng">red</FVALUE><FVALUE lang="deu">rot</FVALUE>)"
               R"(<FVALUE lang="eng">blue</FVALUE><FVALUE lang="deu">blau</FVALUE></FEATURE></PRODUCT_FEATURES>)"
               "</PRODUCT></T_NEW_CATALOG>"),
      GetParam());
  std::vector<std::string> texts, notTaken;
  bool inNotTaken = false;
  for (const std::string& line : lines) {
    if (line.rfind("articles <", 0) == 0) inNotTaken = IsNotChosenStart(line);
    if (line.rfind("articles '", 0) == 0) (inNotTaken ? notTaken : texts).push_back(line.substr(10));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Farbe", "rot", "blau"}));
  // The values not taken are still handed on, in document order and under names that hold their
  // language, so they are not lost without trace.
  EXPECT_EQ(notTaken, (std::vector<std::string>{"Colour", "red", "blue"}));
}

TEST_P(Reading2005InBothModes, ABmecat12DocumentKeepsItsNames) {
  // PRODUCT_DETAILS is a 2005 name put into a 1.2 document on purpose. It would become
  // ARTICLE_DETAILS if the translation ran here, and the lang attribute shows that no language is
  // chosen either.
  const auto lines = Transcript(
      Root12(std::string(kHeader) + R"(<T_NEW_CATALOG><ARTICLE><PRODUCT_DETAILS><DESCRIPTION_SHORT lang="eng">Short)"
                                    R"(</DESCRIPTION_SHORT></PRODUCT_DETAILS></ARTICLE></T_NEW_CATALOG>)"),
      GetParam());
  EXPECT_EQ(From(lines, "articles <DESCRIPTION_SHORT", 4), (std::vector<std::string>{"articles <DESCRIPTION_SHORT lang=eng", "articles 'Short",
                                            "articles </DESCRIPTION_SHORT", "articles </PRODUCT_DETAILS"}));
}

// Checks the table by itself, without a parse, and so needs no read mode.
TEST(Vocabulary2005, EveryRowMapsItsNameAndNoOtherParent) {
  // A row can depend on the type attribute, as INTERNATIONAL_PID does, so gtin is passed with
  // every lookup to let such rows apply as well.
  Attributes gtin;
  gtin.Add("type", "gtin");
  int rows = 0;
  for (const Vocabulary2005Row* row = Vocabulary2005Begin(); row != Vocabulary2005End(); ++row, ++rows) {
    SCOPED_TRACE(std::string(row->name2005));
    EXPECT_EQ(Name12Of(row->parent2005, row->name2005, gtin), row->name12);
    // A row without a parent is not tied to one place, so the counter-check is made only for the
    // others. It also means that a name bound to a parent must not have a second, parentless row
    // that renames it.
    if (!row->parent2005.empty()) {
      EXPECT_EQ(Name12Of("SOMEWHERE_ELSE", row->name2005, gtin), row->name2005);
    }
  }
  // If the table were empty the loop would check nothing and pass, so a minimum of rows is
  // required.
  EXPECT_GE(rows, 14);
  // A name that is the same in both versions has to come back unchanged.
  EXPECT_EQ(Name12Of("PRODUCT_DETAILS", "DESCRIPTION_SHORT", gtin), "DESCRIPTION_SHORT");
}

}  // namespace
}  // namespace zorvan::bmecat
