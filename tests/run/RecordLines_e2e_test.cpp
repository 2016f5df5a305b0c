// Every warning or error about a record of the document is followed by one
// line naming that record (SUPPLIER_AID, GROUP_ID) and the line of its start
// tag, in the run's language, on the real binary and both backends: a
// complaint of two lines (a cut and the text stored, a missing parent and
// the group) gets it once, after its second line. A cut shows the text
// stored, in the feature system too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::runtest {
namespace {

using testsupport::RunResult;
using testsupport::TestBackend;
using testsupport::TestServer;

// The same name and number stand in the header that Document writes, so a change here needs the
// same change there.
const char* kSupplierName = "Kontorwaren Beispiel GmbH";
const char* kSupplierDuns = "314159265";

// 100 ASCII characters for a DESCRIPTION_SHORT of 80.
const std::string kLongText(
    "Ein Ordner aus Karton mit zwei Ringen und einem Einsteckschild am Ruecken, fuer Akten bis zu A4 Format");

// Builds a whole catalog around the parts a case brings. The groups 1 and LEAF are always there,
// so that an ordinary article has a group to be placed in, and `groups` is added behind them in
// the same group system. Articles come before their placements. `features` goes before the group
// system and moves what follows down; the expected line numbers are counted in the finished text,
// so that needs no care.
std::string Document(const std::string& groups, const std::string& articles, const std::string& maps,
                     const std::string& features = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\">\n"
         "  <HEADER>\n"
         "    <CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>LINES-1</CATALOG_ID><CATALOG_VERSION>1.0</CATALOG_VERSION>\n"
         "      <CATALOG_NAME>Zeilen</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>\n"
         "    <SUPPLIER><SUPPLIER_ID type=\"duns\">314159265</SUPPLIER_ID>\n"
         "      <SUPPLIER_NAME>Kontorwaren Beispiel GmbH</SUPPLIER_NAME></SUPPLIER>\n"
         "  </HEADER>\n"
         "  <T_NEW_CATALOG>\n" +
         features +
         "    <CATALOG_GROUP_SYSTEM>\n"
         "      <CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID>\n"
         "        <GROUP_NAME>Wurzel</GROUP_NAME><PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>\n"
         "      <CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>LEAF</GROUP_ID>\n"
         "        <GROUP_NAME>Blatt</GROUP_NAME><PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>\n" +
         groups + "    </CATALOG_GROUP_SYSTEM>\n" + articles + maps +
         "  </T_NEW_CATALOG>\n"
         "</BMECAT>\n";
}

// An article of the catalog with what `inside` adds.
std::string Article(const std::string& supplierAid, const std::string& inside,
                    const std::string& description = "Ein Artikel") {
  // ARTICLE and SUPPLIER_AID must stay on one line with nothing between them: the cases find their
  // record by exactly this text.
  return "    <ARTICLE mode=\"new\"><SUPPLIER_AID>" + supplierAid + "</SUPPLIER_AID>\n" +
         "      <ARTICLE_DETAILS><DESCRIPTION_SHORT>" + description + "</DESCRIPTION_SHORT></ARTICLE_DETAILS>\n" +
         "      <ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>\n" + inside +
         "    </ARTICLE>\n";
}

// The placement of an article in a group.
std::string Placement(const std::string& supplierAid, const std::string& groupId = "LEAF") {
  // The line break and the six blanks after ART_ID are part of what the case
  // PlacementIntoMissingGroup searches for, so they must change together.
  return "    <ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>" + supplierAid + "</ART_ID>\n      <CATALOG_GROUP_ID>" + groupId +
         "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
}

// One text in the two languages of the runs. Both pointers are null when a case expects no such
// line; they must be null together, since the test looks only at the English one.
struct Texts {
  const char* english;
  const char* german;
};

// One document with one fault, and what the log must say about it. The lines are expected directly
// one after the other: leading, complaint, recordLine.
struct RecordLineCase {
  const char* name;
  std::string document;
  // Where the record starts in the document: its line is the one named.
  std::string recordStart;
  // A part of the complaint's first line, when the complaint has two.
  Texts leading;
  // A part of the complaint's (last) line.
  Texts complaint;
  // The line naming the record, up to the line number; none for a complaint
  // that names its record itself (the feature system's records).
  Texts recordLine;
};

// The amount is a word, so the price cannot be read as a number.
const std::string kPrice =
    "      <ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>zwanzig</PRICE_AMOUNT>\n"
    "        <PRICE_CURRENCY>EUR</PRICE_CURRENCY></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>\n";
// The start, 2024-12-31, lies after the end, 2024-01-01. The amount itself is valid, so only the
// dates can be the reason for the complaint.
const std::string kDatesOutOfOrder =
    "      <ARTICLE_PRICE_DETAILS><DATETIME type=\"valid_start_date\"><DATE>2024-12-31</DATE></DATETIME>\n"
    "        <DATETIME type=\"valid_end_date\"><DATE>2024-01-01</DATE></DATETIME>\n"
    "        <ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>2.50</PRICE_AMOUNT>\n"
    "        <PRICE_CURRENCY>EUR</PRICE_CURRENCY></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>\n";
// Names a feature group that no part of the document defines.
const std::string kFeatures =
    "      <ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>Unbekannt</REFERENCE_FEATURE_GROUP_NAME>\n"
    "        <FEATURE><FNAME>Farbe</FNAME><FVALUE>rot</FVALUE></FEATURE></ARTICLE_FEATURES>\n";
// NOWHERE is not the SUPPLIER_AID of an article in the document.
const std::string kReference =
    "      <ARTICLE_REFERENCE><ART_ID_TO>NOWHERE</ART_ID_TO></ARTICLE_REFERENCE>\n";

// Builds the table anew at each call. The test parameters hold only an index into it, so the order
// of the entries links a test's name to its content, but nothing else depends on it. The two cut
// cases share kLongText: with 80 characters the stored text ends in "fuer " with its blank, with
// 60 it ends within a word, at "Einsteckschi". Both expected texts must be counted again when
// kLongText changes.
std::vector<RecordLineCase> Cases() {
  return {
      {"BadPrice",
       Document("", Article("BAD-PRICE", kPrice), Placement("BAD-PRICE")),
       "<ARTICLE mode=\"new\"><SUPPLIER_AID>BAD-PRICE<",
       {nullptr, nullptr},
       {"Article BAD-PRICE: a price is not loaded: PRICE_AMOUNT 'zwanzig' is not a number",
        "Artikel BAD-PRICE: Ein Preis wird nicht geladen: PRICE_AMOUNT 'zwanzig' ist keine Zahl"},
       {"Record: article SUPPLIER_AID 'BAD-PRICE', line ", "Datensatz: Artikel SUPPLIER_AID 'BAD-PRICE', Zeile "}},
      {"PriceDatesOutOfOrder",
       Document("", Article("LATE-1", kDatesOutOfOrder), Placement("LATE-1")),
       "<ARTICLE mode=\"new\"><SUPPLIER_AID>LATE-1<",
       {"Expiry date is early than the effective date for article",
        "Das Ablaufdatum liegt vor dem G\u00fcltigkeitsdatum"},
       {"Article LATE-1: none of its prices is loaded: a price block's effective date",
        "Artikel LATE-1: Keiner seiner Preise wird geladen"},
       {"Record: article SUPPLIER_AID 'LATE-1', line ", "Datensatz: Artikel SUPPLIER_AID 'LATE-1', Zeile "}},
      {"UnknownFeatureGroup",
       Document("", Article("FEAT-1", kFeatures), Placement("FEAT-1")),
       "<ARTICLE mode=\"new\"><SUPPLIER_AID>FEAT-1<",
       {nullptr, nullptr},
       {"Article FEAT-1: the supplier has no property group named 'Unbekannt'",
        "Artikel FEAT-1: der Lieferant hat keine Merkmalsgruppe mit dem Namen 'Unbekannt'"},
       {"Record: article SUPPLIER_AID 'FEAT-1', line ", "Datensatz: Artikel SUPPLIER_AID 'FEAT-1', Zeile "}},
      // Said at the end of the document, when the reference has waited for
      // the whole group map.
      {"ReferenceToMissingArticle",
       Document("", Article("A-0", "") + Article("REF-1", kReference), Placement("A-0") + Placement("REF-1")),
       "<ARTICLE mode=\"new\"><SUPPLIER_AID>REF-1<",
       {nullptr, nullptr},
       {"The reference of article REF-1 to article NOWHERE was not stored",
        "Der Verweis des Artikels REF-1 auf den Artikel NOWHERE wurde nicht gespeichert"},
       {"Record: article SUPPLIER_AID 'REF-1', line ", "Datensatz: Artikel SUPPLIER_AID 'REF-1', Zeile "}},
      {"PlacementIntoMissingGroup",
       Document("", Article("MAP-1", ""), Placement("MAP-1") + Placement("MAP-1", "NO-SUCH-GROUP")),
       "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>MAP-1</ART_ID>\n      <CATALOG_GROUP_ID>NO-SUCH",
       {nullptr, nullptr},
       {"Inserting ProductsByCategory failed for product ID 1 and group ID NO-SUCH-GROUP.",
        "ProductsByCategory f\u00fcr Produkt-ID 1 und Gruppen-ID NO-SUCH-GROUP fehlgeschlagen."},
       {"Record: placement of SUPPLIER_AID 'MAP-1' in GROUP_ID 'NO-SUCH-GROUP', line ",
        "Datensatz: Einordnung von SUPPLIER_AID 'MAP-1' in GROUP_ID 'NO-SUCH-GROUP', Zeile "}},
      // The cut names the record after the text stored (the first 80 characters).
      {"CutText",
       Document("", Article("LONG-TEXT", "", kLongText), Placement("LONG-TEXT")),
       "<ARTICLE mode=\"new\"><SUPPLIER_AID>LONG-TEXT<",
       {"Text of element DESCRIPTION_SHORT is longer than its field of 80 characters and was cut",
        "Der Text des Elements DESCRIPTION_SHORT ist l\u00e4nger als sein Feld mit 80 Zeichen und wurde gek\u00fcrzt"},
       {"Article LONG-TEXT: DESCRIPTION_SHORT is stored as: Ein Ordner aus Karton mit zwei Ringen und einem "
        "Einsteckschild am Ruecken, fuer ",
        "Artikel LONG-TEXT: DESCRIPTION_SHORT wird gespeichert als: Ein Ordner aus Karton mit zwei Ringen und einem "
        "Einsteckschild am Ruecken, fuer "},
       {"Record: article SUPPLIER_AID 'LONG-TEXT', line ", "Datensatz: Artikel SUPPLIER_AID 'LONG-TEXT', Zeile "}},
      {"GroupWithMissingParent",
       Document("      <CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>ORPHAN</GROUP_ID>\n"
                "        <GROUP_NAME>Ohne Eltern</GROUP_NAME><PARENT_ID>NOWHERE</PARENT_ID></CATALOG_STRUCTURE>\n",
                Article("A-1", ""), Placement("A-1")),
       "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>ORPHAN<",
       {"The parent Catalog Node is not present in the catalog structure",
        "Katalogknoten ist in der Katalogstruktur nicht vorhanden"},
       {"Catalog group: ORPHAN, parent group: NOWHERE.",
        "Katalogwarengruppe: ORPHAN, \u00fcbergeordnete Warengruppe: NOWHERE."},
       {"Record: catalog group GROUP_ID 'ORPHAN', line ", "Datensatz: Katalogwarengruppe GROUP_ID 'ORPHAN', Zeile "}},
      // A feature's name in the feature system, cut to PROPERTY.PROPERTYNAME's 60.
      {"CutFeatureName",
       Document("", Article("A-1", ""), Placement("A-1"),
                "    <FEATURE_SYSTEM><FEATURE_SYSTEM_NAME>Merkmale</FEATURE_SYSTEM_NAME>\n"
                "      <FEATURE_GROUP><FEATURE_GROUP_ID>FG-1</FEATURE_GROUP_ID>\n"
                "        <FEATURE_GROUP_NAME>Ordner</FEATURE_GROUP_NAME>\n"
                "        <FEATURE_TEMPLATE><FT_NAME>" +
                    kLongText +
                    "</FT_NAME></FEATURE_TEMPLATE>\n"
                    "      </FEATURE_GROUP></FEATURE_SYSTEM>\n"),
       "<FEATURE_GROUP><FEATURE_GROUP_ID>FG-1<",
       {"Text of element FT_NAME is longer than its field of 60 characters and was cut",
        "Der Text des Elements FT_NAME ist l\u00e4nger als sein Feld mit 60 Zeichen und wurde gek\u00fcrzt"},
       {"Feature group FG-1: FT_NAME is stored as: Ein Ordner aus Karton mit zwei Ringen und einem Einsteckschi",
        "Merkmalsgruppe FG-1: FT_NAME wird gespeichert als: Ein Ordner aus Karton mit zwei Ringen und einem "
        "Einsteckschi"},
       {nullptr, nullptr}},
  };
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Splits at line feeds and keeps empty lines, so that neighbours in the result are neighbours in
// the log: "a\n\nb\n" gives "a", "" and "b". A last line without a line feed is kept too, and an
// empty text gives no lines.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The level word of a log line ("WARNING" of "... [WARNING] : text").
std::string LevelOf(const std::string& line) {
  // When there is no opening bracket, the search for the closing one starts at npos and finds
  // nothing either, so the line yields an empty level.
  const std::size_t open = line.find('[');
  const std::size_t close = line.find(']', open);
  return open == std::string::npos || close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// The text of a log line after its level word.
std::string TextOf(const std::string& line) {
  // The 4 is the length of "] : ". A line without that mark is returned whole, so a failed
  // comparison shows it in full.
  const std::size_t start = line.find("] : ");
  return start == std::string::npos ? line : line.substr(start + 4);
}

int LineOf(const std::string& document, const std::string& part) {
  const std::size_t at = document.find(part);
  EXPECT_NE(at, std::string::npos) << part;
  EXPECT_EQ(document.find(part, at + 1), std::string::npos) << "not unique: " << part;
  return 1 + static_cast<int>(std::count(document.begin(), document.begin() + static_cast<long>(at), '\n'));
}

using RecordLineParam = std::tuple<TestBackend, std::size_t, bool>;  // backend, case, German

class RecordLine : public ::testing::TestWithParam<RecordLineParam> {};

// Finds the complaint in the log and checks its neighbours: the leading line before it, if the
// case has one, and the record's line directly after it. Counting the record lines over the whole
// log is what shows that a complaint of two lines does not name its record twice.
TEST_P(RecordLine, FollowsTheComplaintOnceAndNamesTheRecordAndItsLine) {
  const auto [backend, index, german] = GetParam();
  ZORVAN_SKIP_UNLESS_BACKEND(backend);
  // A copy on purpose: Cases() returns a temporary, and a reference to one of its elements would
  // dangle after this statement.
  const RecordLineCase c = Cases()[index];
  // Must not be called for texts that are null, because a std::string cannot be made from a null
  // pointer; the two optional ones are tested before each use.
  auto text = [german = german](const Texts& texts) { return std::string(german ? texts.german : texts.english); };
  TestServer server(backend);
  server.AddPartner(kSupplierName, kSupplierDuns);
  // The language of the run comes from LANG alone. No /lo is given, so the lines must appear at
  // the default log option.
  const RunResult run = server.RunZorvan({"/f", server.WriteFile("catalog.xml", c.document), "/l", server.LogPath()},
                                         {german ? "LANG=de_DE.UTF-8" : "LANG=C.UTF-8"});
  // These complaints do not fail the run: the rest of the catalog is loaded, and the exit status
  // stays 0.
  ASSERT_EQ(run.exitCode, 0) << run.log << run.err;
  const std::vector<std::string> lines = LinesOf(run.log);
  const auto complaint = std::find_if(lines.begin(), lines.end(),
                                      [&](const std::string& line) { return Contains(line, text(c.complaint)); });
  ASSERT_NE(complaint, lines.end()) << run.log;
  if (c.leading.english != nullptr) {
    // Guards the step back to the line before, which does not exist for the first line.
    ASSERT_NE(complaint, lines.begin());
    EXPECT_TRUE(Contains(*(complaint - 1), text(c.leading))) << run.log;
  }
  // One complaint about a record in the document: one line naming a record.
  const std::string recordWord = german ? "] : Datensatz: " : "] : Record: ";
  const auto recordLines =
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return Contains(line, recordWord); });
  // The complaint about the feature system names its group itself, so a record line would be one
  // too many. The test ends here for such a case, and its recordStart is not looked up.
  if (c.recordLine.english == nullptr) {
    EXPECT_EQ(recordLines, 0) << run.log;
    return;
  }
  EXPECT_EQ(recordLines, 1) << run.log;
  // Guards the step to the next line when the complaint is the last one in the log.
  ASSERT_NE(complaint + 1, lines.end()) << run.log;
  const std::string& named = *(complaint + 1);
  const std::string expected = text(c.recordLine) + std::to_string(LineOf(c.document, c.recordStart)) + ".";
  EXPECT_EQ(TextOf(named), expected) << run.log;
  // The record line takes the level of its complaint, so that a log filtered by level keeps or
  // drops the two together.
  EXPECT_EQ(LevelOf(named), LevelOf(*complaint)) << run.log;
}

// Two backends, eight cases and two languages make 32 tests. The range ends at the size of the
// table, so a new entry in Cases() is run without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, RecordLine,
                         ::testing::Combine(::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                                            ::testing::Range<std::size_t>(0, Cases().size()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<RecordLineParam>& param) {
                           // Gives names such as the backend's followed by "_BadPrice_German"; the
                           // three parts together keep them unique.
                           return testsupport::BackendName(std::get<0>(param.param)) + "_" +
                                  Cases()[std::get<1>(param.param)].name +
                                  (std::get<2>(param.param) ? "_German" : "_English");
                         });

}  // namespace
}  // namespace zorvan::runtest
