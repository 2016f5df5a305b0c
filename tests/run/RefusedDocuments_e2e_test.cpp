// Documents and command lines that are not what they seem, each given to the
// real `zorvan` on both backends: a document of another BMEcat version or
// with another root, a second or late HEADER, a price update of a catalog
// that was never loaded, a common database that cannot be reached, and a log
// file that is the catalog or the schema itself. Each ends with its own
// error and exit status, the catalog database exactly as it was (dump
// compared) and every input file unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::runtest {
namespace {

using testsupport::RunResult;
using testsupport::TestBackend;
using testsupport::TestServer;

// The partner row both tests register must agree with the SUPPLIER_NAME and duns SUPPLIER_ID that
// Header() spells out in its text; change them together.
const char* const kSupplierName = "Dokument Lieferant GmbH";
const char* const kSupplierDuns = "271828182";

// Built without a line break, so that the whole HEADER is one line of the document and the line
// numbers in the expected errors hold. Language deu and version 1.0 are fixed here and come back
// in the text expected of the price update case.
std::string Header(const std::string& catalogId) {
  return "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>" + catalogId +
         "</CATALOG_ID><CATALOG_VERSION>1.0</CATALOG_VERSION><CATALOG_NAME>Dokument</CATALOG_NAME>"
         "<CURRENCY>EUR</CURRENCY></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">271828182</SUPPLIER_ID>"
         "<SUPPLIER_NAME>Dokument Lieferant GmbH</SUPPLIER_NAME></SUPPLIER></HEADER>";
}

// The record's element and id element are parameters because the 2006 case needs PRODUCT with
// SUPPLIER_PID where the others use ARTICLE with SUPPLIER_AID. The inner elements stay the same
// for both, and there is no line break here either.
std::string Article(const std::string& element, const std::string& idElement, const std::string& aid) {
  return "<" + element + " mode=\"new\"><" + idElement + ">" + aid + "</" + idElement +
         "><ARTICLE_DETAILS><DESCRIPTION_SHORT>Artikel " + aid +
         "</DESCRIPTION_SHORT></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
         "</ARTICLE_ORDER_DETAILS><ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\">"
         "<PRICE_AMOUNT>1.50</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS></" +
         element + ">";
}

// Line 1 the declaration, line 2 the root, then one line per piece.
std::string Document(const std::string& root, const std::vector<std::string>& lines,
                     const std::string& rootName = "BMECAT") {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + "\n";
  for (const std::string& line : lines) doc += line + "\n";
  return doc + "</" + rootName + ">\n";
}

// Must stay above kCases: both are built at program start, and within one source file that happens
// in the order of definition.
const std::string kRoot12 = "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">";

std::string NewCatalog(const std::string& catalogId) {
  return Document(kRoot12, {Header(catalogId), "<T_NEW_CATALOG>", Article("ARTICLE", "SUPPLIER_AID", "A-1"),
                            "</T_NEW_CATALOG>"});
}

// A Dravik.ini that names the server's catalog database and a common
// database that is not there.
std::string UnreachableCommonConfig(const TestServer& server) {
  // PostgreSQL gets the name of a database that is not there. SQLite gets a file below a folder
  // that is not there, since a missing file alone could simply be created on opening.
  const std::string common = testsupport::IsPostgres(server.backend())
                                 ? testsupport::PostgresConnectionString(server.backend(), "zorvan_no_such_database")
                                 : "sqlite:" + server.Folder() + "/no/such/folder/oskarn.db";
  // The catalog connection is the server's real one, so only the common database can be what
  // fails.
  return server.WriteFile("Unreachable.ini", "[CONNECTIONS]\nLumeraConnection_ConnectionString=" +
                                                 server.CatalogConnectionString() +
                                                 "\nOskarnConnection_ConnectionString=" + common + "\n");
}

// Binary mode, so that the comparison before and after a run is byte for byte. A file that cannot
// be opened yields an empty string, so a deleted catalog differs from its earlier bytes and is
// noticed too.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What a case hands to zorvan: the paths of its files in the server's folder.
struct CaseFiles {
  // Set by the test before the case's arguments function is called, because those functions build
  // their paths from it.
  std::string catalog;
  // Empty unless a case sets it; the test then skips the schema comparison.
  std::string schema;
  std::string log;
  // Environment settings as NAME=value, handed to the run under test but not to the loads before
  // and after it.
  std::vector<std::string> env;
};

// One row of the table. In the rows below, exit status 1 goes with an error told in the log, and 2
// with a command line refused before anything is run.
struct RefusedCase {
  const char* name;
  std::string document;
  // The arguments; the default is the catalog with a log of its own.
  std::function<std::vector<std::string>(const TestServer&, CaseFiles&)> arguments;
  int exitCode;
  // Where the error is said, and a text of it.
  bool inLog;
  // Matched as a part of the output, so a row may leave out the beginning or a tail that varies,
  // such as the reason a database connection failed.
  const char* error;
};

// The server goes unused, but the parameter is needed to fit the type of RefusedCase::arguments.
std::vector<std::string> Plain(const TestServer&, CaseFiles& files) {
  return {"/f", files.catalog, "/l", files.log, "/lo", "2"};
}

// Tests refer to rows by index and take the count from the array, so a new row needs no other
// change. Its name becomes part of a test name and must therefore be unique and made of letters,
// digits and underscores.
const RefusedCase kCases[] = {
    {"Bmecat2006",
     Document("<BMECAT version=\"2006\" xmlns=\"http://www.bmecat.org/bmecat/2006\">",
              {Header("DOC-2006"), "<T_NEW_CATALOG>", Article("PRODUCT", "SUPPLIER_PID", "P-1"), "</T_NEW_CATALOG>"}),
     Plain, 1, true,
     "The document is BMEcat version 2006 (namespace 'http://www.bmecat.org/bmecat/2006'); Zorvan reads BMEcat "
     "versions 1.2 and 2005 (2005.1, 2005.2). Nothing was loaded."},
    {"Bmecat101WithoutNamespace",
     Document("<BMECAT version=\"1.01\">",
              {Header("DOC-101"), "<T_NEW_CATALOG>", Article("ARTICLE", "SUPPLIER_AID", "A-1"), "</T_NEW_CATALOG>"}),
     Plain, 1, true,
     "The document is BMEcat version 1.01; Zorvan reads BMEcat versions 1.2 and 2005 (2005.1, 2005.2). Nothing was "
     "loaded."},
    {"VersionAndNamespaceDisagree",
     Document("<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/2005.1\">",
              {Header("DOC-1"), "<T_NEW_CATALOG>", Article("ARTICLE", "SUPPLIER_AID", "A-1"), "</T_NEW_CATALOG>"}),
     Plain, 1, true,
     "The document says version 1.2, but its namespace 'http://www.bmecat.org/bmecat/2005.1' is that of BMEcat "
     "version 2005.1"},
    {"RootIsNotBmecat",
     Document("<CATALOG_DOCUMENT version=\"1.2\">",
              {Header("DOC-1"), "<T_NEW_CATALOG>", Article("ARTICLE", "SUPPLIER_AID", "A-1"), "</T_NEW_CATALOG>"},
              "CATALOG_DOCUMENT"),
     Plain, 1, true, "its root element is CATALOG_DOCUMENT, not BMECAT"},
    {"ForeignNamespace",
     Document("<BMECAT version=\"1.2\" xmlns=\"urn:example:catalogs\">",
              {Header("DOC-1"), "<T_NEW_CATALOG>", Article("ARTICLE", "SUPPLIER_AID", "A-1"), "</T_NEW_CATALOG>"}),
     Plain, 1, true, "is in the namespace 'urn:example:catalogs', which is not a BMEcat namespace"},
    {"SecondHeader",
     Document(kRoot12, {Header("DOC-1"), Header("DOC-1"), "<T_NEW_CATALOG>", Article("ARTICLE", "SUPPLIER_AID", "A-1"),
                        "</T_NEW_CATALOG>"}),
     Plain, 1, true, "Line 4: a HEADER element after the HEADER element of line 3."},
    {"HeaderAfterTheArticles",
     Document(kRoot12, {Header("DOC-1"), "<T_NEW_CATALOG>", Article("ARTICLE", "SUPPLIER_AID", "A-1"),
                        "</T_NEW_CATALOG>", Header("DOC-1")}),
     Plain, 1, true, "Line 7: a HEADER element after the HEADER element of line 3."},
    {"PriceUpdateOfACatalogNeverLoaded",
     Document(kRoot12, {Header("DOC-NEVER"), "<T_UPDATE_PRICES prev_version=\"1\">",
                        Article("ARTICLE", "SUPPLIER_AID", "A-1"), "</T_UPDATE_PRICES>"}),
     Plain, 1, true,
     "T_UPDATE_PRICES is refused: the catalog DOC-NEVER, version 1.0, language deu has not been loaded."},
    {"CommonDatabaseUnreachable", NewCatalog("DOC-1"),
     [](const TestServer& server, CaseFiles& files) {
       // The arguments are those of Plain; the environment alone makes this run fail.
       files.env.push_back("DRAVIK_CONFIG=" + UnreachableCommonConfig(server));
       return std::vector<std::string>{"/f", files.catalog, "/l", files.log, "/lo", "2"};
     },
     1, true, "The common database (Oskarn) cannot be reached: "},
    {"LogIsTheCatalog", NewCatalog("DOC-1"),
     [](const TestServer&, CaseFiles& files) {
       // The same path twice, the form a plain comparison of the two strings would already find.
       return std::vector<std::string>{"/f", files.catalog, "/l", files.catalog};
     },
     2, false, "is the catalog file"},
    {"LogAppendsToTheCatalog", NewCatalog("DOC-1"),
     [](const TestServer&, CaseFiles& files) {
       // Appending would keep the old content but still add to the catalog, which the byte
       // comparison after the run would show.
       return std::vector<std::string>{"/f", files.catalog, "/l+", files.catalog};
     },
     2, false, "is the catalog file"},
    {"LogIsALinkToTheCatalog", NewCatalog("DOC-1"),
     [](const TestServer& server, CaseFiles& files) {
       // The two path strings differ here, so the link has to be followed to see that both name
       // one file.
       const std::string link = server.Folder() + "/link.log";
       // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
       // function has to return the arguments.
       EXPECT_EQ(::symlink(files.catalog.c_str(), link.c_str()), 0);
       return std::vector<std::string>{"/f", files.catalog, "/l", link};
     },
     2, false, "is the catalog file"},
    {"LogIsTheCatalogByAnotherPath", NewCatalog("DOC-1"),
     [](const TestServer& server, CaseFiles& files) {
       // The folder has to exist: the system resolves "sub/.." only through a real folder, and
       // without it the log path would lead nowhere.
       EXPECT_EQ(::mkdir((server.Folder() + "/sub").c_str(), 0700), 0);
       // Repeats the name catalog.xml under which the test writes the document; if one changes,
       // the other must follow.
       return std::vector<std::string>{"/f", files.catalog, "/l", server.Folder() + "/sub/../catalog.xml"};
     },
     2, false, "is the catalog file"},
    {"LogIsAHardLinkToTheSchema", NewCatalog("DOC-1"),
     [](const TestServer& server, CaseFiles& files) {
       // Setting files.schema also switches on the test's comparison of the schema's bytes.
       files.schema = server.WriteFile("schema.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>\n");
       const std::string link = server.Folder() + "/hard.log";
       // A hard link is a second, equal name of the same file. Resolving paths cannot reveal it;
       // only the file's identity, its device and inode, can.
       EXPECT_EQ(::link(files.schema.c_str(), link.c_str()), 0);
       return std::vector<std::string>{"/f", files.catalog, "/x", files.schema, "/l+", link};
     },
     2, false, "is the schema file"},
};

// The parameter is a backend and an index into kCases.
class RefusedDocuments : public ::testing::TestWithParam<std::tuple<TestBackend, int>> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

// Loads one catalog, takes a dump, runs the case and then checks exit status, messages, dump and
// input files. Where the case allows, a sound document is loaded at the end to show that the
// database still accepts one.
TEST_P(RefusedDocuments, EndWithTheirErrorAndLeaveEverythingAsItWas) {
  const TestBackend backend = std::get<0>(GetParam());
  const RefusedCase& c = kCases[std::get<1>(GetParam())];
  TestServer server(backend);
  server.AddPartner(kSupplierName, kSupplierDuns);
  // A catalog already there, so that the dump compared is not empty.
  const RunResult loaded = server.RunZorvan({"/f", server.WriteFile("loaded.xml", NewCatalog("DOC-0"))});
  // Fatal, since without this catalog the later comparison of dumps would say little.
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  const std::string before = server.Dump();

  CaseFiles files;
  files.catalog = server.WriteFile("catalog.xml", c.document);
  files.log = server.Folder() + "/run.log";
  // Called after the catalog path and log path are set and before the bytes are read, because a
  // case may write its schema here and add to files.env.
  const std::vector<std::string> args = c.arguments(server, files);
  const std::string catalogBytes = ReadAll(files.catalog);
  const std::string schemaBytes = files.schema.empty() ? "" : ReadAll(files.schema);

  const RunResult run = server.RunZorvan(args, files.env);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.log << run.err;
  // The two branches tell a run that began and was undone from a command line that was turned
  // down.
  if (c.inLog) {
    EXPECT_NE(run.log.find(c.error), std::string::npos) << run.log;
    // The separators on both sides matter: a dry run's summary says "; rolled back (dry run); "
    // and would not match.
    EXPECT_NE(run.log.find("; rolled back; "), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Catalog commit successful."), std::string::npos) << run.log;
    // Header() always gives a CATALOG_VERSION, so this message would be a false complaint hiding
    // the real cause.
    EXPECT_EQ(run.log.find("Catalog version is missing"), std::string::npos) << run.log;
    // Unattended runs read standard error: the refusal is said there too.
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  } else {
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing was run";
  }
  // Holds for every case, whether or not the run got as far as opening a transaction.
  EXPECT_EQ(server.Dump(), before);
  EXPECT_EQ(ReadAll(files.catalog), catalogBytes) << "the catalog file was changed";
  if (!files.schema.empty()) {
    EXPECT_EQ(ReadAll(files.schema), schemaBytes) << "the schema file was changed";
  }

  // The same catalog id as a document of the version this program reads is
  // not refused for being "already uploaded": the refused run registered
  // nothing.
  if (c.exitCode == 1 && std::string(c.name) != "CommonDatabaseUnreachable" &&
      std::string(c.name) != "PriceUpdateOfACatalogNeverLoaded") {
    const RunResult real = server.RunZorvan({"/f", server.WriteFile("real.xml", NewCatalog("DOC-2005")), "/l",
                                             server.Folder() + "/real.log"});
    EXPECT_EQ(real.exitCode, 0) << real.log;
  }
}

// Joins the backend's name and the row's name with an underscore, as in a name ending in
// _SecondHeader, so a failure can be read without looking up the index.
std::string CaseName(const ::testing::TestParamInfo<RefusedDocuments::ParamType>& info) {
  return testsupport::BackendName(std::get<0>(info.param)) + "_" + kCases[std::get<1>(info.param)].name;
}

// Every backend is combined with every row. Range leaves out its end, so the 14 rows give the
// indices 0 to 13.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedDocuments,
                         ::testing::Combine(testsupport::AllBackends(),
                                            ::testing::Range(0, static_cast<int>(std::size(kCases)))),
                         CaseName);

// The well-formed 1.2 document the cases are made from loads: what refuses
// them is their fault alone.
class RefusedDocumentsControl : public testsupport::BackendTest {};

// Uses the same partner, header and article as the cases. If this fails, the refusals above prove
// nothing about their documents.
TEST_P(RefusedDocumentsControl, TheSoundDocumentCommits) {
  TestServer server(GetParam());
  server.AddPartner(kSupplierName, kSupplierDuns);
  const RunResult run = server.RunZorvan({"/f", server.WriteFile("catalog.xml", NewCatalog("DOC-1")), "/l",
                                          server.LogPath(), "/lo", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.log;
  // The comma after the 1 keeps counts such as 12 from matching.
  EXPECT_NE(run.out.find("articles inserted 1,"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedDocumentsControl, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::runtest
