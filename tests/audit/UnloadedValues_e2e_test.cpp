// Values that no column of the catalog takes, loaded by the real `zorvan` on
// each backend: each is named by the log with its record, its element and its
// text (the first of an element as a warning, the rest at log option 2 and in
// a count at the end), and the audit finds every text loaded or named.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "audit/DocumentAudit.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::audit {
namespace {

// Builds a BMEcat 1.2 document; the 2005 cases write theirs out whole because the version and the
// namespace are fixed here. `headerExtra` goes in ahead of the CATALOG element, and
// ElementsGivenTwice depends on that order: its extra CATALOG with the name 'Leise' comes first
// and is the one loaded, so 'Silent' from this text is the later name that the log must refuse.
std::string Document(const std::string& headerExtra, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
         "<HEADER>" +
         headerExtra +
         "<CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>SILENT-1</CATALOG_ID>"
         "<CATALOG_VERSION>1.0</CATALOG_VERSION><CATALOG_NAME>Silent</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
         "<SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME>"
         "</SUPPLIER></HEADER>\n<T_NEW_CATALOG>\n" +
         body + "</T_NEW_CATALOG>\n</BMECAT>\n";
}

// An article with `details` in ARTICLE_DETAILS and `rest` after its prices.
std::string Article(const std::string& aid, const std::string& details, const std::string& orderDetails = "",
                    const std::string& rest = "", const std::string& prices = "") {
  // `details` follows the built-in DESCRIPTION_SHORT, so a second one passed in it is the later
  // one, as 'Again' is for A-13. `orderDetails` likewise follows ORDER_UNIT. `prices` replaces the
  // default net_list price of 3 instead of adding to it, so what is passed has to be complete
  // ARTICLE_PRICE elements. All texts are pasted in unescaped.
  return "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid + "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Article " +
         aid + "</DESCRIPTION_SHORT>" + details +
         "</ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>" + orderDetails +
         "</ARTICLE_ORDER_DETAILS><ARTICLE_PRICE_DETAILS>" +
         (prices.empty() ? "<ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>3</PRICE_AMOUNT></ARTICLE_PRICE>"
                         : prices) +
         "</ARTICLE_PRICE_DETAILS>" + rest + "</ARTICLE>\n";
}

// The reason given when no column takes a value. It has no leading space, so the expected texts
// end their quoted value with one before adding it. Many of them stop right after that space and
// so check the record, the element and the value but leave the reason open.
const char* const kNotLoaded = "is not loaded: the catalog's tables have no place for it.";

// One document with what its two runs must show. The document is loaded once at the default log
// option, checked against logTexts and absent, and once at log option 2, checked against
// detailTexts and by the audit.
struct UnloadedCase {
  // Ends up in the GoogleTest test name, so only letters, digits and underscores will do, and no
  // two cases may share it.
  const char* name;
  // Must load with exit code 0 and name the supplier that the test registers as a partner, with
  // the id 987654321. The supplier may stand in a SUPPLIER element or, in a 2005 document, in the
  // PARTY that SUPPLIER_IDREF points to.
  std::string document;
  // Searched as plain substrings in any order. A text that starts with "[WARNING] : " also fixes
  // the level; one that starts with the record leaves the level open.
  std::vector<std::string> logTexts;          // each in the log at the default log option
  // Guards against a wrong or needless line. "Article : " would show that A-8, whose key comes
  // last, was reported without its id; "'duns'" that the type of the supplier id in use was
  // reported as lost. It is checked against the default log only and must not be null, since the
  // test reads its first character.
  const char* absent;                         // in no line of the log (empty: none)
  // The default lets a case leave this out when its document gives no element often enough to be
  // counted, or when the audit alone is enough for option 2.
  std::vector<std::string> detailTexts = {};  // each in the log at log option 2
};

// The parameter range, the test names and the test body each call this and pick a case by its
// index, so the list must be the same on every call. The local strings below are the parts of a
// document that are long enough to hide the case they belong to.
std::vector<UnloadedCase> Cases() {
  // The case for A-3 expects four of these texts to be named: FUNIT, FORDER, FVALUE_DETAILS and
  // the name of the feature system. FNAME 'Power' and FVALUE '5' are not in its list; for them the
  // audit decides, which takes either a row in PRODUCTPROPVALUE or a complaint.
  const std::string features =
      "<ARTICLE_FEATURES><REFERENCE_FEATURE_SYSTEM_NAME>ETIM-7</REFERENCE_FEATURE_SYSTEM_NAME>"
      "<REFERENCE_FEATURE_GROUP_NAME>Pumps</REFERENCE_FEATURE_GROUP_NAME>"
      "<FEATURE><FNAME>Power</FNAME><FVALUE>5</FVALUE><FUNIT>KWT</FUNIT><FORDER>2</FORDER>"
      "<FVALUE_DETAILS>at 50 Hz</FVALUE_DETAILS></FEATURE></ARTICLE_FEATURES>";
  // Two images and a PDF, in this order, show three outcomes. front.jpg is stored; side.jpg gets
  // the warning that names both images; sheet.pdf is the "1 more" MIME_SOURCE at the default
  // option and has an [INFO] line of its own at option 2. Only the first image has a MIME_DESCR,
  // so that element is warned about once and never counted.
  const std::string mime =
      "<MIME_INFO><MIME><MIME_TYPE>image/jpeg</MIME_TYPE><MIME_SOURCE>front.jpg</MIME_SOURCE>"
      "<MIME_DESCR>Front</MIME_DESCR></MIME><MIME><MIME_TYPE>image/jpeg</MIME_TYPE><MIME_SOURCE>side.jpg</MIME_SOURCE>"
      "</MIME><MIME><MIME_TYPE>application/pdf</MIME_TYPE><MIME_SOURCE>sheet.pdf</MIME_SOURCE></MIME></MIME_INFO>";
  // Both prices are for DE and give neither a lower bound nor a date, so they fall on the same key
  // although their types differ. The net_list price of 10 is loaded, and the nrp price must be
  // refused with its amount, 14.5 EUR. The "lower bound 0" in the expected text stands for the
  // bound that is not given.
  const std::string twoPrices =
      "<ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>10</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY>"
      "<TERRITORY>DE</TERRITORY></ARTICLE_PRICE>"
      "<ARTICLE_PRICE price_type=\"nrp\"><PRICE_AMOUNT>14.5</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY>"
      "<TERRITORY>DE</TERRITORY></ARTICLE_PRICE>";
  // A group system with a single root group that carries a keyword and a PDF. The case expects the
  // system's name to be reported under "Catalog group system" and the other two under "Catalog
  // group 1", so both kinds of record are covered by one document.
  const std::string groups =
      "<CATALOG_GROUP_SYSTEM><GROUP_SYSTEM_ID>GS-1</GROUP_SYSTEM_ID><GROUP_SYSTEM_NAME>Main</GROUP_SYSTEM_NAME>"
      "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID><GROUP_NAME>Catalog</GROUP_NAME>"
      "<PARENT_ID>0</PARENT_ID><KEYWORD>pumps</KEYWORD><MIME><MIME_TYPE>application/pdf</MIME_TYPE>"
      "<MIME_SOURCE>range.pdf</MIME_SOURCE></MIME></CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>\n";
  // Only the first value of an element is warned about by its text. In A-2 that is KEYWORD 'pump';
  // 'water' is "given 1 more times" at the default option, where `absent` forbids its text, and
  // has an [INFO] line at option 2. The count goes by element and not by record: among the other
  // parties BUY-1 is the first PARTY_ID and DEL-7 the one more, yet the STREET of DEL-7 gets a
  // full warning because no earlier party gives a street. The supplier's own party adds nothing to
  // the count.
  return {
      {"OrderDetailsWithoutColumns",
       Document("", Article("A-1", "", "<CONTENT_UNIT>C62</CONTENT_UNIT><NO_CU_PER_OU>10</NO_CU_PER_OU>")),
       {"Article A-1: NO_CU_PER_OU '10' " + std::string(kNotLoaded), "Article A-1: CONTENT_UNIT 'C62' ",
        "Record: article SUPPLIER_AID 'A-1', line "},
       ""},
      {"ArticleDetailsWithoutColumns",
       Document(
           "",
           Article("A-2",
                   "<DESCRIPTION_LONG>Long text</DESCRIPTION_LONG><EAN>4012345678901</EAN>"
                   "<BUYER_AID type=\"buyer_specific\">B-77</BUYER_AID><ERP_GROUP_SUPPLIER>E12</ERP_GROUP_SUPPLIER>"
                   "<SPECIAL_TREATMENT_CLASS type=\"GGVS\">1201</SPECIAL_TREATMENT_CLASS>"
                   "<KEYWORD>pump</KEYWORD><KEYWORD>water</KEYWORD><ARTICLE_STATUS type=\"new\">New</ARTICLE_STATUS>")),
       {"Article A-2: DESCRIPTION_LONG 'Long text' ", "Article A-2: EAN '4012345678901' ",
        "Article A-2: BUYER_AID 'B-77' ", "Article A-2: ERP_GROUP_SUPPLIER 'E12' ",
        "Article A-2: SPECIAL_TREATMENT_CLASS '1201' ", "[WARNING] : Article A-2: KEYWORD 'pump' ",
        "Article A-2: ARTICLE_STATUS 'New' ", "[WARNING] : Articles: KEYWORD is given 1 more times and not loaded",
        "[WARNING] : Article A-2: the attribute type 'buyer_specific' of BUYER_AID " + std::string(kNotLoaded),
        "Article A-2: the attribute type 'GGVS' of SPECIAL_TREATMENT_CLASS ",
        "Article A-2: the attribute type 'new' of ARTICLE_STATUS "},
       "KEYWORD 'water'",
       {"[INFO] : Article A-2: KEYWORD 'water' "}},
      {"FeatureDetailsWithoutColumns",
       Document("", Article("A-3", "", "", features)),
       {"Article A-3: FUNIT 'KWT' ", "Article A-3: FORDER '2' ", "Article A-3: FVALUE_DETAILS 'at 50 Hz' ",
        "Article A-3: REFERENCE_FEATURE_SYSTEM_NAME 'ETIM-7' "},
       ""},
      {"LaterImagesAndOtherMedia",
       Document("", Article("A-4", "", "", mime)),
       {"[WARNING] : The article A-4 names more than one image: front.jpg is stored, side.jpg is not.",
        "[WARNING] : Articles: MIME_SOURCE is given 1 more times", "Article A-4: MIME_DESCR 'Front' "},
       "",
       {"[INFO] : Article A-4: MIME_SOURCE 'sheet.pdf' "}},
      {"ReferenceChildrenWithoutColumns",
       Document("", Article("A-5", "", "", "") +
                        Article("A-6", "", "",
                                "<ARTICLE_REFERENCE type=\"accessories\" quantity=\"2\"><ART_ID_TO>A-5</ART_ID_TO>"
                                "<REFERENCE_DESCR>Fits A-5</REFERENCE_DESCR></ARTICLE_REFERENCE>")),
       {"Article A-6: REFERENCE_DESCR 'Fits A-5' ",
        "Article A-6: the type 'accessories' of its ARTICLE_REFERENCE to A-5 is not loaded",
        "Article A-6: the quantity '2' of its ARTICLE_REFERENCE to A-5 is not loaded"},
       ""},
      {"SecondPriceOfOneKeyNamesItsAmount",
       Document("", Article("A-7", "", "", "", twoPrices)),
       {"[WARNING] : Article A-7: the nrp price of PRICE_AMOUNT 14.5 EUR for territory 'DE' (lower bound 0) is not "
        "loaded: the net_list price of the same territory, lower bound and effective date is loaded.",
        "Record: article SUPPLIER_AID 'A-7', line "},
       ""},
      {"DateOfAnotherTypeAndKeyGivenLast",
       Document("",
                "<ARTICLE mode=\"new\"><ARTICLE_DETAILS><DESCRIPTION_SHORT>Late key</DESCRIPTION_SHORT>"
                "<KEYWORD>late</KEYWORD></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
                "</ARTICLE_ORDER_DETAILS><ARTICLE_PRICE_DETAILS><DATETIME type=\"generation_date\">"
                "<DATE>2024-05-01</DATE></DATETIME><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>3"
                "</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS><SUPPLIER_AID>A-8</SUPPLIER_AID></ARTICLE>\n"),
       {"Article A-8: KEYWORD 'late' ", "Article A-8: DATE '2024-05-01' ", "Record: article SUPPLIER_AID 'A-8', line ",
        "Article A-8: the attribute type 'generation_date' of DATETIME "},
       "Article : "},
      {"HeaderAndGroupsWithoutColumns",
       Document("<GENERATOR_INFO>Export 4.2</GENERATOR_INFO>", groups + Article("A-9", "")),
       {"Catalog header: GENERATOR_INFO 'Export 4.2' ", "Catalog group system: GROUP_SYSTEM_NAME 'Main' ",
        "Catalog group 1: KEYWORD 'pumps' ", "Catalog group 1: MIME_SOURCE 'range.pdf' ",
        "Record: catalog group GROUP_ID '1', line "},
       ""},
      {"FeatureSystemWithoutColumns",
       Document("",
                "<FEATURE_SYSTEM><FEATURE_SYSTEM_NAME>ETIM-7</FEATURE_SYSTEM_NAME><FEATURE_GROUP>"
                "<FEATURE_GROUP_ID>FG-1</FEATURE_GROUP_ID><FEATURE_GROUP_NAME>Pumps</FEATURE_GROUP_NAME>"
                "<FEATURE_TEMPLATE><FT_NAME>Power</FT_NAME><FT_UNIT>KWT</FT_UNIT><FT_ORDER>1</FT_ORDER>"
                "</FEATURE_TEMPLATE></FEATURE_GROUP></FEATURE_SYSTEM>\n" +
                    Article("A-12", "")),
       {"Feature system: FEATURE_SYSTEM_NAME 'ETIM-7' ", "Feature group FG-1: FT_UNIT 'KWT' "},
       ""},
      {"Bmecat2005TextsInAnotherLanguage",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BMECAT version=\"2005\" "
       "xmlns=\"http://www.bmecat.org/bmecat/2005\">"
       "<HEADER><CATALOG><LANGUAGE default=\"true\">deu</LANGUAGE><LANGUAGE>eng</LANGUAGE>"
       "<CATALOG_ID>SILENT-1</CATALOG_ID><CATALOG_VERSION>1.0</CATALOG_VERSION>"
       "<CATALOG_NAME lang=\"eng\">Quiet</CATALOG_NAME><CATALOG_NAME lang=\"deu\">Leise</CATALOG_NAME>"
       "<CURRENCY>EUR</CURRENCY></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID>"
       "<SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME></SUPPLIER></HEADER><T_NEW_CATALOG>"
       "<PRODUCT mode=\"new\"><SUPPLIER_PID>B-1</SUPPLIER_PID><PRODUCT_DETAILS>"
       "<DESCRIPTION_SHORT lang=\"eng\">Pump</DESCRIPTION_SHORT><DESCRIPTION_SHORT "
       "lang=\"deu\">Pumpe</DESCRIPTION_SHORT>"
       "</PRODUCT_DETAILS><PRODUCT_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></PRODUCT_ORDER_DETAILS>"
       "<PRODUCT_PRICE_DETAILS><PRODUCT_PRICE price_type=\"net_list\"><PRICE_AMOUNT>3</PRICE_AMOUNT></PRODUCT_PRICE>"
       "</PRODUCT_PRICE_DETAILS></PRODUCT></T_NEW_CATALOG></BMECAT>\n",
       {"[WARNING] : Article B-1: DESCRIPTION_SHORT 'Pump' in the language 'eng' is not loaded: the catalog takes its "
        "texts in 'deu'.",
        "[WARNING] : Catalog header: CATALOG_NAME 'Quiet' in the language 'eng' is not loaded: the catalog takes its "
        "texts in 'deu'."},
       "LANGUAGE 'eng'"},
      // The supplier's PARTY is the header's supplier; the others are named
      // by their texts, under their path from the PARTY.
      {"Bmecat2005OtherParties",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BMECAT version=\"2005\" "
       "xmlns=\"http://www.bmecat.org/bmecat/2005\">"
       "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>SILENT-1</CATALOG_ID><CATALOG_VERSION>1.0"
       "</CATALOG_VERSION><CATALOG_NAME>Leise</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
       "<SUPPLIER_IDREF>HOLT</SUPPLIER_IDREF><PARTIES><PARTY><PARTY_ID type=\"buyer_specific\">BUY-1</PARTY_ID>"
       "<PARTY_ROLE>buyer</PARTY_ROLE><ADDRESS type=\"buyer\"><NAME>Kauf AG</NAME><CITY>Kiel</CITY></ADDRESS>"
       "</PARTY><PARTY><PARTY_ID type=\"supplier_specific\">HOLT</PARTY_ID><PARTY_ID type=\"duns\">987654321"
       "</PARTY_ID><PARTY_ROLE>supplier</PARTY_ROLE><ADDRESS type=\"supplier\"><NAME>Holt Supply</NAME>"
       "</ADDRESS></PARTY><PARTY><PARTY_ID type=\"party_specific\">DEL-7</PARTY_ID><PARTY_ROLE>delivery"
       "</PARTY_ROLE><ADDRESS type=\"delivery\"><NAME>Lager Nord</NAME><STREET>Hafenweg 1</STREET></ADDRESS>"
       "</PARTY></PARTIES></HEADER><T_NEW_CATALOG>"
       "<PRODUCT mode=\"new\"><SUPPLIER_PID>B-2</SUPPLIER_PID><PRODUCT_DETAILS>"
       "<DESCRIPTION_SHORT>Pumpe</DESCRIPTION_SHORT></PRODUCT_DETAILS><PRODUCT_ORDER_DETAILS><ORDER_UNIT>C62"
       "</ORDER_UNIT></PRODUCT_ORDER_DETAILS><PRODUCT_PRICE_DETAILS><PRODUCT_PRICE price_type=\"net_list\">"
       "<PRICE_AMOUNT>3</PRICE_AMOUNT></PRODUCT_PRICE></PRODUCT_PRICE_DETAILS></PRODUCT></T_NEW_CATALOG></BMECAT>\n",
       {"[WARNING] : Catalog header: PARTY/PARTY_ID 'BUY-1' " + std::string(kNotLoaded),
        "[WARNING] : Catalog header: PARTY/ADDRESS/NAME 'Kauf AG' ", "Catalog header: PARTY/ADDRESS/CITY 'Kiel' ",
        "[WARNING] : Catalog header: PARTY/PARTY_ROLE 'buyer' ",
        "[WARNING] : Catalog header: PARTY/ADDRESS/STREET 'Hafenweg 1' ",
        "[WARNING] : Catalog header: PARTY/PARTY_ID is given 1 more times and not loaded",
        "[WARNING] : Catalog header: the attribute type 'buyer_specific' of PARTY/PARTY_ID " + std::string(kNotLoaded),
        "[WARNING] : Catalog header: the attribute type 'buyer' of PARTY/ADDRESS "},
       "'Holt Supply' is not loaded",
       {"[INFO] : Catalog header: PARTY/ADDRESS/NAME 'Lager Nord' ", "[INFO] : Catalog header: PARTY/PARTY_ID 'DEL-7' "}},
      // With a SUPPLIER of the header's own, the supplier's PARTY is another party.
      {"Bmecat2005SupplierBesidesItsParty",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BMECAT version=\"2005\" "
       "xmlns=\"http://www.bmecat.org/bmecat/2005\">"
       "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>SILENT-1</CATALOG_ID><CATALOG_VERSION>1.0"
       "</CATALOG_VERSION><CATALOG_NAME>Leise</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
       "<SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME>"
       "</SUPPLIER><PARTIES><PARTY><PARTY_ID type=\"supplier_specific\">HOLT-9</PARTY_ID><PARTY_ROLE>supplier"
       "</PARTY_ROLE><ADDRESS type=\"supplier\"><NAME>Holt Werk Nord</NAME></ADDRESS></PARTY></PARTIES></HEADER>"
       "<T_NEW_CATALOG><PRODUCT mode=\"new\"><SUPPLIER_PID>B-4</SUPPLIER_PID><PRODUCT_DETAILS>"
       "<DESCRIPTION_SHORT>Pumpe</DESCRIPTION_SHORT></PRODUCT_DETAILS><PRODUCT_ORDER_DETAILS><ORDER_UNIT>C62"
       "</ORDER_UNIT></PRODUCT_ORDER_DETAILS><PRODUCT_PRICE_DETAILS><PRODUCT_PRICE price_type=\"net_list\">"
       "<PRICE_AMOUNT>3</PRICE_AMOUNT></PRODUCT_PRICE></PRODUCT_PRICE_DETAILS></PRODUCT></T_NEW_CATALOG></BMECAT>\n",
       {"Catalog header: PARTY/PARTY_ID 'HOLT-9' ", "Catalog header: PARTY/ADDRESS/NAME 'Holt Werk Nord' "},
       "'Holt Supply' is not loaded"},
      // A 2005 classification system's texts below its templates, groups and
      // values are named with the feature group whose template they belong
      // to, or with the system; a FEATURE's FTEMPLATE with its article.
      {"Bmecat2005ClassificationSystemTexts",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BMECAT version=\"2005\" "
       "xmlns=\"http://www.bmecat.org/bmecat/2005\">"
       "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>SILENT-1</CATALOG_ID><CATALOG_VERSION>1.0"
       "</CATALOG_VERSION><CATALOG_NAME>Leise</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
       "<SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME>"
       "</SUPPLIER></HEADER><T_NEW_CATALOG><CLASSIFICATION_SYSTEM>"
       "<CLASSIFICATION_SYSTEM_NAME>Holt-1</CLASSIFICATION_SYSTEM_NAME><ALLOWED_VALUES><ALLOWED_VALUE>"
       "<ALLOWED_VALUE_ID>AV-1</ALLOWED_VALUE_ID><ALLOWED_VALUE_NAME>rot</ALLOWED_VALUE_NAME>"
       "<ALLOWED_VALUE_DESCR>kräftig rot</ALLOWED_VALUE_DESCR></ALLOWED_VALUE></ALLOWED_VALUES>"
       "<CLASSIFICATION_SYSTEM_FEATURE_TEMPLATES><CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE><FT_ID>F-1</FT_ID>"
       "<FT_NAME>Breite</FT_NAME><FT_DESCR>Breite innen</FT_DESCR><FT_UNIT>mm</FT_UNIT><FEATURE_CONTENT>"
       "<FT_DATATYPE>numeric</FT_DATATYPE><FT_ORDER>1</FT_ORDER></FEATURE_CONTENT>"
       "</CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE><CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE><FT_ID>F-9</FT_ID>"
       "<FT_NAME>Gewicht</FT_NAME><FT_UNIT>kg</FT_UNIT></CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE>"
       "</CLASSIFICATION_SYSTEM_FEATURE_TEMPLATES><CLASSIFICATION_GROUPS><CLASSIFICATION_GROUP>"
       "<CLASSIFICATION_GROUP_ID>G-1</CLASSIFICATION_GROUP_ID><CLASSIFICATION_GROUP_NAME>Pumpen"
       "</CLASSIFICATION_GROUP_NAME><CLASSIFICATION_GROUP_SYNONYMS><SYNONYM>Förderpumpen</SYNONYM>"
       "</CLASSIFICATION_GROUP_SYNONYMS><CLASSIFICATION_GROUP_FEATURE_TEMPLATES>"
       "<CLASSIFICATION_GROUP_FEATURE_TEMPLATE><FT_IDREF>F-1</FT_IDREF><FT_MANDATORY>true</FT_MANDATORY>"
       "</CLASSIFICATION_GROUP_FEATURE_TEMPLATE></CLASSIFICATION_GROUP_FEATURE_TEMPLATES></CLASSIFICATION_GROUP>"
       "</CLASSIFICATION_GROUPS></CLASSIFICATION_SYSTEM>"
       "<PRODUCT mode=\"new\"><SUPPLIER_PID>B-3</SUPPLIER_PID><PRODUCT_DETAILS>"
       "<DESCRIPTION_SHORT>Pumpe</DESCRIPTION_SHORT></PRODUCT_DETAILS><PRODUCT_FEATURES>"
       "<REFERENCE_FEATURE_GROUP_ID>G-1</REFERENCE_FEATURE_GROUP_ID><FEATURE><FT_IDREF>F-1</FT_IDREF>"
       "<FVALUE>40</FVALUE></FEATURE><FEATURE><FTEMPLATE><FT_ID>X-1</FT_ID><FT_NAME>Tiefe</FT_NAME>"
       "<FT_UNIT>cm</FT_UNIT></FTEMPLATE><FVALUE>4</FVALUE></FEATURE></PRODUCT_FEATURES><PRODUCT_ORDER_DETAILS>"
       "<ORDER_UNIT>C62</ORDER_UNIT></PRODUCT_ORDER_DETAILS><PRODUCT_PRICE_DETAILS><PRODUCT_PRICE "
       "price_type=\"net_list\"><PRICE_AMOUNT>3</PRICE_AMOUNT></PRODUCT_PRICE></PRODUCT_PRICE_DETAILS></PRODUCT>"
       "</T_NEW_CATALOG></BMECAT>\n",
       {"Feature group G-1: FT_UNIT 'mm' " + std::string(kNotLoaded), "Feature group G-1: FT_DESCR 'Breite innen' ",
        "Feature group G-1: FEATURE_CONTENT/FT_DATATYPE 'numeric' ", "Feature group G-1: FT_MANDATORY 'true' ",
        "Feature group G-1: CLASSIFICATION_GROUP_SYNONYMS/SYNONYM 'Förderpumpen' ",
        "Feature system: ALLOWED_VALUE/ALLOWED_VALUE_DESCR 'kräftig rot' ", "Feature system: FT_UNIT 'kg' ",
        "Article B-3: FTEMPLATE/FT_UNIT 'cm' "},
       "FT_ORDER '1'"},
      // The attributes that no column takes are named as element texts are,
      // each by its element and value; a 2005 classification group's with
      // the feature group.
      {"AttributesOfTheHeaderAndAFeatureGroup",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BMECAT version=\"2005\" "
       "xmlns=\"http://www.bmecat.org/bmecat/2005\">"
       "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>SILENT-1</CATALOG_ID><CATALOG_VERSION>1.0"
       "</CATALOG_VERSION><CATALOG_NAME>Leise</CATALOG_NAME><DATETIME type=\"generation_date\"><DATE>2024-03-01"
       "</DATE></DATETIME><CURRENCY>EUR</CURRENCY><PRICE_FLAG type=\"incl_freight\">true</PRICE_FLAG></CATALOG>"
       "<SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_ID type=\"supplier_specific\">H-1"
       "</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME></SUPPLIER></HEADER><T_NEW_CATALOG>"
       "<CLASSIFICATION_SYSTEM><CLASSIFICATION_SYSTEM_NAME>Holt-1</CLASSIFICATION_SYSTEM_NAME>"
       "<CLASSIFICATION_GROUPS><CLASSIFICATION_GROUP type=\"leaf\"><CLASSIFICATION_GROUP_ID>G-1"
       "</CLASSIFICATION_GROUP_ID><CLASSIFICATION_GROUP_NAME>Pumpen</CLASSIFICATION_GROUP_NAME>"
       "</CLASSIFICATION_GROUP></CLASSIFICATION_GROUPS></CLASSIFICATION_SYSTEM>"
       "<PRODUCT mode=\"new\"><SUPPLIER_PID>B-5</SUPPLIER_PID><PRODUCT_DETAILS><DESCRIPTION_SHORT>Pumpe"
       "</DESCRIPTION_SHORT><INTERNATIONAL_PID type=\"gtin\">4012345678901</INTERNATIONAL_PID>"
       "<INTERNATIONAL_PID type=\"upc\">012345678905</INTERNATIONAL_PID></PRODUCT_DETAILS>"
       "<PRODUCT_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></PRODUCT_ORDER_DETAILS><PRODUCT_PRICE_DETAILS>"
       "<PRODUCT_PRICE price_type=\"net_list\"><PRICE_AMOUNT>3</PRICE_AMOUNT></PRODUCT_PRICE>"
       "</PRODUCT_PRICE_DETAILS></PRODUCT></T_NEW_CATALOG></BMECAT>\n",
       {"[WARNING] : Catalog header: the attribute type 'generation_date' of DATETIME " + std::string(kNotLoaded),
        "[WARNING] : Catalog header: the attribute type 'incl_freight' of PRICE_FLAG ",
        "[WARNING] : Catalog header: the attribute type 'supplier_specific' of SUPPLIER_ID ",
        "[WARNING] : Feature group G-1: the attribute type 'leaf' of CLASSIFICATION_GROUP " + std::string(kNotLoaded),
        "[WARNING] : Article B-5: the attribute type 'upc' of INTERNATIONAL_PID ",
        "Record: article SUPPLIER_AID 'B-5', line "},
       "'duns'"},
      // An element given twice where a column takes one text: the first is
      // loaded, the second named, and neither runs on into the other.
      {"ElementsGivenTwice",
       Document("<CATALOG><CATALOG_NAME>Leise</CATALOG_NAME></CATALOG>",
                "<CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID><GROUP_NAME>Root"
                "</GROUP_NAME><GROUP_NAME>Wurzel</GROUP_NAME><PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>"
                "</CATALOG_GROUP_SYSTEM>\n" +
                    Article("A-13",
                            "<DESCRIPTION_SHORT>Again</DESCRIPTION_SHORT><MANUFACTURER_NAME>Acme"
                            "</MANUFACTURER_NAME><MANUFACTURER_NAME>Other</MANUFACTURER_NAME>",
                            "", "",
                            "<ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>3</PRICE_AMOUNT><PRICE_AMOUNT>4"
                            "</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY><PRICE_CURRENCY>USD</PRICE_CURRENCY>"
                            "</ARTICLE_PRICE>")),
       {"[WARNING] : Article A-13: DESCRIPTION_SHORT 'Again' is not loaded: an earlier DESCRIPTION_SHORT of the "
        "article is loaded.",
        "Article A-13: MANUFACTURER_NAME 'Other' is not loaded: an earlier MANUFACTURER_NAME of the article is loaded.",
        "Record: article SUPPLIER_AID 'A-13', line ",
        "[WARNING] : Article A-13: PRICE_AMOUNT '4' of a price is not loaded: the price gives an earlier PRICE_AMOUNT, "
        "which is loaded.",
        "Article A-13: PRICE_CURRENCY 'USD' of a price is not loaded: the price gives an earlier PRICE_CURRENCY, which "
        "is loaded.",
        "[WARNING] : Catalog group 1: GROUP_NAME 'Wurzel' is not loaded: an earlier GROUP_NAME of the group is loaded.",
        "[WARNING] : Catalog header: CATALOG_NAME 'Silent' is not loaded: an earlier CATALOG_NAME of the header is "
        "loaded."},
       ""},
      {"Bmecat2005TextsGivenTwiceInOneLanguage",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BMECAT version=\"2005\" "
       "xmlns=\"http://www.bmecat.org/bmecat/2005\">"
       "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>SILENT-1</CATALOG_ID><CATALOG_VERSION>1.0"
       "</CATALOG_VERSION><CATALOG_NAME>Leise</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
       "<SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME>"
       "</SUPPLIER></HEADER><T_NEW_CATALOG><CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1"
       "</GROUP_ID><GROUP_NAME lang=\"deu\">Katalog</GROUP_NAME><GROUP_DESCRIPTION lang=\"deu\">Eins"
       "</GROUP_DESCRIPTION><GROUP_DESCRIPTION lang=\"deu\">Zwei</GROUP_DESCRIPTION><PARENT_ID>0</PARENT_ID>"
       "</CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>"
       "<PRODUCT mode=\"new\"><SUPPLIER_PID>B-6</SUPPLIER_PID><PRODUCT_DETAILS>"
       "<DESCRIPTION_SHORT lang=\"deu\">Pumpe</DESCRIPTION_SHORT><DESCRIPTION_SHORT lang=\"deu\">Zweite"
       "</DESCRIPTION_SHORT></PRODUCT_DETAILS><PRODUCT_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
       "</PRODUCT_ORDER_DETAILS><PRODUCT_PRICE_DETAILS><PRODUCT_PRICE price_type=\"net_list\"><PRICE_AMOUNT>3"
       "</PRICE_AMOUNT></PRODUCT_PRICE></PRODUCT_PRICE_DETAILS></PRODUCT></T_NEW_CATALOG></BMECAT>\n",
       {"[WARNING] : Article B-6: DESCRIPTION_SHORT 'Zweite' is not loaded: an earlier DESCRIPTION_SHORT of the article "
        "is loaded.",
        "[WARNING] : Catalog group 1: GROUP_DESCRIPTION 'Zwei' is not loaded: an earlier GROUP_DESCRIPTION of the "
        "group is loaded."},
       ""},
      // What a 2005 product gives beyond 1.2's article (its logistic and
      // configuration details, a price's base, a picture's alternative text)
      // is named by its element.
      {"Bmecat2005ProductDetailsWithoutColumns",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BMECAT version=\"2005\" "
       "xmlns=\"http://www.bmecat.org/bmecat/2005\">"
       "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>SILENT-1</CATALOG_ID><CATALOG_VERSION>1.0"
       "</CATALOG_VERSION><CATALOG_NAME>Leise</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
       "<SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME>"
       "</SUPPLIER></HEADER><T_NEW_CATALOG><PRODUCT mode=\"new\"><SUPPLIER_PID>B-7</SUPPLIER_PID><PRODUCT_DETAILS>"
       "<DESCRIPTION_SHORT>Pumpe</DESCRIPTION_SHORT></PRODUCT_DETAILS><PRODUCT_ORDER_DETAILS><ORDER_UNIT>C62"
       "</ORDER_UNIT></PRODUCT_ORDER_DETAILS><PRODUCT_PRICE_DETAILS><PRODUCT_PRICE price_type=\"net_list\">"
       "<PRICE_AMOUNT>3</PRICE_AMOUNT><PRICE_BASE><PRICE_UNIT>C62</PRICE_UNIT><PRICE_UNIT_FACTOR>2"
       "</PRICE_UNIT_FACTOR></PRICE_BASE></PRODUCT_PRICE></PRODUCT_PRICE_DETAILS><PRODUCT_CONFIG_DETAILS>"
       "<CONFIG_STEP><STEP_ID>S-1</STEP_ID><STEP_HEADER>Farbe</STEP_HEADER></CONFIG_STEP></PRODUCT_CONFIG_DETAILS>"
       "<PRODUCT_LOGISTIC_DETAILS><CUSTOMS_TARIFF_NUMBER><CUSTOMS_NUMBER>8413</CUSTOMS_NUMBER>"
       "</CUSTOMS_TARIFF_NUMBER><PRODUCT_DIMENSIONS><WEIGHT>1.5</WEIGHT></PRODUCT_DIMENSIONS>"
       "</PRODUCT_LOGISTIC_DETAILS><MIME_INFO><MIME><MIME_TYPE>image/jpeg</MIME_TYPE><MIME_SOURCE>a.jpg"
       "</MIME_SOURCE><MIME_ALT>Vorne</MIME_ALT></MIME></MIME_INFO></PRODUCT></T_NEW_CATALOG></BMECAT>\n",
       {"[WARNING] : Article B-7: PRICE_UNIT_FACTOR '2' " + std::string(kNotLoaded),
        "Article B-7: STEP_HEADER 'Farbe' ", "Article B-7: CUSTOMS_NUMBER '8413' ", "Article B-7: WEIGHT '1.5' ",
        "Article B-7: MIME_ALT 'Vorne' ", "Record: article SUPPLIER_AID 'B-7', line "},
       ""},
      // An extension block is stored whole, and a delete gives no values.
      {"ExtensionsAndDeletesAreNoValuesLost",
       Document("", Article("A-10", "", "",
                            "<USER_DEFINED_EXTENSIONS><UDX.COLOR>red</UDX.COLOR></USER_DEFINED_EXTENSIONS>") +
                        "<ARTICLE mode=\"delete\"><SUPPLIER_AID>A-11</SUPPLIER_AID><ARTICLE_DETAILS>"
                        "<DESCRIPTION_LONG>gone</DESCRIPTION_LONG></ARTICLE_DETAILS></ARTICLE>\n"),
       {},
       "not loaded: the catalog's tables"},
  };
}

// The parameter is a backend and an index into Cases(), not the case itself, so the test and
// CaseName both look the case up again.
class UnloadedValues : public ::testing::TestWithParam<std::tuple<testsupport::TestBackend, std::size_t>> {
 protected:
  // Has to happen in SetUp: after a skip here GoogleTest leaves out the body, which would
  // otherwise go on to create a server on that backend.
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

// Loads the same document twice, on two servers. The first run checks what a user sees by default;
// the second has a line for each value, which is what the audit needs to match every text of the
// document with a table row or a complaint.
TEST_P(UnloadedValues, EachIsNamedByRecordElementAndText) {
  const auto& [backend, index] = GetParam();
  // Copied out of the temporary vector that Cases() returns; a reference would dangle once this
  // statement ends.
  const UnloadedCase c = Cases().at(index);
  testsupport::TestServer server(backend);
  // Name and number are the supplier's in the headers of the cases. Change them here and in the
  // documents together.
  server.AddPartner("Holt Supply", "987654321");
  const std::string path = server.WriteFile("document.xml", c.document);
  // The default log option, then every line.
  const testsupport::RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath()});
  // Values that are not loaded are warnings and not errors, so the exit code must still be 0. The
  // check is fatal because the log of a failed run would make every search below fail as well.
  ASSERT_EQ(run.exitCode, 0) << run.log;
  // Not fatal, so one run reports every missing text, each followed by the whole log.
  for (const std::string& text : c.logTexts)
    EXPECT_NE(run.log.find(text), std::string::npos) << text << "\n" << run.log;
  // An empty text is found at position 0 of any log, so without this guard a case that forbids
  // nothing would always fail.
  if (*c.absent) {
    EXPECT_EQ(run.log.find(c.absent), std::string::npos) << run.log;
  }

  // A new server, so that the document is again loaded into an empty catalog and the log and the
  // dump hold this run alone. On the first server it would be a second load of a catalog that
  // already exists.
  testsupport::TestServer detailed(backend);
  detailed.AddPartner("Holt Supply", "987654321");
  const std::string again = detailed.WriteFile("document.xml", c.document);
  // The arguments differ from the first run only in "/lo" "2", so what is new in this log comes
  // from the log option.
  const testsupport::RunResult all = detailed.RunZorvan({"/f", again, "/l", detailed.LogPath(), "/lo", "2"});
  ASSERT_EQ(all.exitCode, 0) << all.log;
  // These are mostly the [INFO] lines of values that the first run only counted, such as KEYWORD
  // 'water' of A-2.
  for (const std::string& text : c.detailTexts)
    EXPECT_NE(all.log.find(text), std::string::npos) << text << "\n" << all.log;
  // The by-key form is required: Unexplained recognizes products, features and categories by the
  // keys written inside their ids.
  const std::string dump = detailed.Dump(true);
  // A value is missing if its table does not hold it and no complaint has both its record and a
  // word for its element. Texts that a case forgot to list are caught here, so the expected texts
  // above need not be complete.
  const std::vector<GivenValue> missing = Unexplained(GivenValues(again), dump, all.log);
  EXPECT_TRUE(missing.empty()) << "neither loaded nor named:\n" << Listed(missing) << all.log;
  // Attributes are collected and checked apart from element texts, because the log words them
  // differently: "the attribute type 'new' of ARTICLE_STATUS" instead of "ARTICLE_STATUS 'New'".
  const std::vector<GivenValue> unnamed = UnnamedAttributes(GivenAttributes(again), dump, all.log);
  EXPECT_TRUE(unnamed.empty()) << "attributes not named:\n" << Listed(unnamed) << all.log;
}

std::string CaseName(const ::testing::TestParamInfo<UnloadedValues::ParamType>& info) {
  // Gives names such as the backend's name followed by "_LaterImagesAndOtherMedia", so a failure
  // can be read, and a single case run by a filter, without counting indices.
  return testsupport::BackendName(std::get<0>(info.param)) + "_" + Cases().at(std::get<1>(info.param)).name;
}

// Every backend is combined with every case. The end of the range is excluded: the 18 cases give
// the indices 0 to 17, and a new case is included as soon as Cases() returns it.
INSTANTIATE_TEST_SUITE_P(Documents, UnloadedValues,
                         ::testing::Combine(testsupport::AllBackends(),
                                            ::testing::Range<std::size_t>(0, Cases().size())),
                         CaseName);

// Counts lines and not occurrences: a line that holds `part` twice counts once. The scale test
// relies on this, since it compares the number of log lines with the number of articles.
std::size_t LinesWith(const std::string& log, const std::string& part) {
  std::size_t count = 0;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line))
    if (line.find(part) != std::string::npos) ++count;
  return count;
}

// Takes only a backend as its parameter, so GetParam() goes straight to the server. The document
// does not vary, which keeps this larger load to one test for each backend.
class UnloadedValuesAtScale : public testsupport::BackendTest {};

// Every article gives NO_CU_PER_OU, a KEYWORD and a SPECIAL_TREATMENT_CLASS
// with its type: at the default log option the log holds one warning and
// one count per element and attribute, at option 2 a line for each value.
TEST_P(UnloadedValuesAtScale, ALargeCatalogKeepsTheDefaultLogSmall) {
  // The counts expected below follow from this number: the first value is warned about, which
  // leaves 2999 for the count. The 2999 is written out in the expected texts and the last
  // article's id is S-2999, so changing the constant means changing those too.
  constexpr int kArticles = 3000;
  std::string body;
  for (int i = 0; i < kArticles; ++i) {
    // The ids run from S-0 to S-2999. S-0 comes first in the document and is therefore the article
    // that the default log must name.
    const std::string aid = "S-" + std::to_string(i);
    // The keyword differs from article to article, so the line of one particular article can be
    // looked for. The other two values are the same everywhere, so one search text counts the
    // lines of all articles.
    body += Article(aid,
                    "<KEYWORD>k" + std::to_string(i) +
                        "</KEYWORD><SPECIAL_TREATMENT_CLASS type=\"GGVS\">1201</SPECIAL_TREATMENT_CLASS>",
                    "<NO_CU_PER_OU>12</NO_CU_PER_OU>");
  }
  // Built once and written to both servers, so the two logs differ by the log option alone.
  const std::string document = Document("", body);
  testsupport::TestServer server(GetParam());
  server.AddPartner("Holt Supply", "987654321");
  const std::string path = server.WriteFile("large.xml", document);
  const testsupport::RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath()});
  ASSERT_EQ(run.exitCode, 0) << run.log;
  // "] : " follows the level in each message, so this counts messages of every level. The values
  // without a column account for eight: a warning and a count for each of NO_CU_PER_OU, KEYWORD,
  // SPECIAL_TREATMENT_CLASS and its type. The limit leaves room for other messages but fails as
  // soon as something is logged for each article.
  EXPECT_LT(LinesWith(run.log, "] : "), 20u) << run.log;
  // Exactly two: the warning for S-0 and the closing count. A third line would mean that a later
  // article was named at the default option as well.
  EXPECT_EQ(LinesWith(run.log, "NO_CU_PER_OU"), 2u) << run.log;
  EXPECT_NE(run.log.find("[WARNING] : Article S-0: NO_CU_PER_OU '12' " + std::string(kNotLoaded)), std::string::npos)
      << run.log;
  // 3000 articles less the one already named gives 2999. The text also fixes the hint that log
  // option 2 names the rest.
  EXPECT_NE(run.log.find("[WARNING] : Articles: NO_CU_PER_OU is given 2999 more times and not loaded; the log option "
                         "2 names each of them."),
            std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find("[WARNING] : Articles: KEYWORD is given 2999 more times"), std::string::npos) << run.log;
  // Only the first warning quotes the value. The closing line speaks of "the attribute type of
  // SPECIAL_TREATMENT_CLASS" without it, so a single line may contain 'GGVS'.
  EXPECT_EQ(LinesWith(run.log, "'GGVS'"), 1u) << run.log;
  // Attributes are counted apart from the text of their element, so the type has a line of its own
  // beside the one for SPECIAL_TREATMENT_CLASS.
  EXPECT_NE(run.log.find("[WARNING] : Articles: the attribute type of SPECIAL_TREATMENT_CLASS is given 2999 more times "
                         "and not loaded"),
            std::string::npos)
      << run.log;

  // Starts again from an empty catalog and an empty log. Lines left over from the default run
  // would change the exact counts below.
  testsupport::TestServer detailed(GetParam());
  detailed.AddPartner("Holt Supply", "987654321");
  const std::string again = detailed.WriteFile("large.xml", document);
  const testsupport::RunResult all = detailed.RunZorvan({"/f", again, "/l", detailed.LogPath(), "/lo", "2"});
  ASSERT_EQ(all.exitCode, 0) << all.log;
  // The search leaves out the level because the first of these lines is a warning and the other
  // 2999 are [INFO]; together they make one for each article. A line that only gives a count does
  // not quote '12' and so is not included.
  EXPECT_EQ(LinesWith(all.log, "NO_CU_PER_OU '12' " + std::string(kNotLoaded)), static_cast<std::size_t>(kArticles));
  // The last article of the document shows that naming goes on to the end and does not stop at
  // some limit. As a later value it has the level [INFO].
  EXPECT_NE(all.log.find("[INFO] : Article S-2999: KEYWORD 'k2999' " + std::string(kNotLoaded)), std::string::npos);
  // The same count for the attribute: one line for each article, where the default log had a
  // single line with the value.
  EXPECT_EQ(LinesWith(all.log, "the attribute type 'GGVS' of SPECIAL_TREATMENT_CLASS " + std::string(kNotLoaded)),
            static_cast<std::size_t>(kArticles));
}

// Unlike the suite above, this one has no case index, so the backend's name alone tells its tests
// apart.
INSTANTIATE_TEST_SUITE_P(Backends, UnloadedValuesAtScale, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::audit
