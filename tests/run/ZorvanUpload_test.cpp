// Uploads by the real zorvan binary into a real embedded catalog server set
// up by zorvan-admin: commit and rollback, the level filter on the detail
// lines of the database, the run summary.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "ProgramFixture.h"
#include "db/Connection.h"
#include "support/Sanitizer.h"

namespace zorvan::runtest {
namespace {

// SetUp registers this name and DUNS number as a partner, and WriteLargeCatalog streams them into
// its header. kHeaderOnly repeats both as literals, so a change here has to be made there too.
const char* kSupplierName = "Kontorwaren Beispiel GmbH";
const char* kSupplierDuns = "314159265";

// A document with the sample's catalog header and no transaction element.
const char* kHeaderOnly =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\">\n"
    "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>HEAD-ONLY</CATALOG_ID>"
    "<CATALOG_VERSION>1.0</CATALOG_VERSION><CATALOG_NAME>Nur Kopf</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>\n"
    "<SUPPLIER><SUPPLIER_ID type=\"duns\">314159265</SUPPLIER_ID><SUPPLIER_NAME>Kontorwaren Beispiel GmbH</SUPPLIER_NAME>"
    "</SUPPLIER></HEADER>\n"
    "</BMECAT>\n";

class ZorvanUpload : public ::testing::Test {
 protected:
  // env_ is filled first because both admin calls below receive it, as does each later call of
  // Zorvan() and Catalogs(). A skip or a failed ASSERT in SetUp keeps GoogleTest from running the
  // test body, so no test starts on a half-made store.
  void SetUp() override {
    // The first variable places the store file, the second the folder of the databases.
    // CatalogDatabaseFile() spells out the resulting path, data/zorvan/lumera.db, so the two must
    // change together.
    env_ = {"DRAVIK_CONFIG=" + scratch_.File("Dravik.ini"), "XDG_DATA_HOME=" + scratch_.File("data")};
    if (!PathExists(ZorvanAdminBinary())) GTEST_SKIP() << "zorvan-admin is not built";
    const Outcome init = RunIn(scratch_.Path(), ZorvanAdminBinary(), {"init", "--force"}, env_);
    ASSERT_EQ(init.exitCode, 0) << init.err;
    // The partner can be added only after init, since the command needs a store and a database
    // with its schema.
    const Outcome partner = RunIn(scratch_.Path(), ZorvanAdminBinary(),
                                  {"partner", "add", "--name", kSupplierName, "--duns", kSupplierDuns}, env_);
    ASSERT_EQ(partner.exitCode, 0) << partner.err;
  }

  // Each call is a process of its own. What one run leaves for the next is in the files of
  // scratch_, which is how the tests with two uploads get their second result.
  Outcome Zorvan(const std::vector<std::string>& args) { return RunIn(scratch_.Path(), ZorvanBinary(), args, env_); }
  std::string Catalogs() { return RunIn(scratch_.Path(), ZorvanAdminBinary(), {"catalogs"}, env_).out; }
  std::string LogPath() const { return scratch_.File("run.log"); }
  std::string CatalogDatabaseFile() const { return scratch_.File("data/zorvan/lumera.db"); }

  Scratch scratch_;
  std::vector<std::string> env_;
};

TEST_F(ZorvanUpload, SampleCatalogIsCommittedWithASummary) {
  // Log option 2 is needed for the commit record counted below: with option 1 the same upload
  // writes none, as the next test checks.
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/l", LogPath(), "/lo", "2"});
  // The log is read before the first check so that a failed assertion can print it.
  const std::string log = ReadFile(LogPath());
  ASSERT_EQ(run.exitCode, 0) << log << run.err;
  EXPECT_EQ(RecordsEndingWith(log, "Catalog commit successful."), 1u) << log;
  EXPECT_EQ(RecordsEndingWith(log, "END"), 1u) << log;
  EXPECT_TRUE(Contains(log, "[INFO] : Elapsed time : ")) << log;
  // The comma or semicolon after each number closes it: "inserted 12," cannot match a count of
  // 120.
  EXPECT_TRUE(Contains(run.out, "Run summary: articles inserted 12, updated 0, deleted 0, skipped 0;")) << run.out;
  EXPECT_TRUE(Contains(run.out, "; committed; elapsed time ")) << run.out;
  EXPECT_EQ(Count(run.out, "\n"), 1u) << "one summary line: " << run.out;
  // The summary ends with "\n" on standard output but with "\r\n" in the log, so its last
  // character is cut off before the log's line end is added. If run.out were empty, size() - 1
  // would wrap to a huge length, and substr would still return an empty string without throwing.
  EXPECT_TRUE(Contains(log, "[INFO] : " + run.out.substr(0, run.out.size() - 1) + "\r\n")) << "the same line in the log";
  EXPECT_EQ(run.err, "") << "a clean run writes nothing to standard error";
  EXPECT_TRUE(Contains(Catalogs(), "BUERO-2026")) << Catalogs();
}

TEST_F(ZorvanUpload, DetailLinesOfTheDatabaseNeedLogOptionTwo) {
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/l", LogPath(), "/lo", "1"});
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(run.exitCode, 0) << log;
  // The upload itself succeeds, so the count of 0 comes from the log option and not from an absent
  // commit. With option 2 the same search finds one record.
  EXPECT_EQ(RecordsEndingWith(log, "Catalog commit successful."), 0u) << log;
  EXPECT_TRUE(Contains(log, "Run summary: ")) << "progress lines are always written: " << log;
}

TEST_F(ZorvanUpload, SecondUploadOfTheSameCatalogIsRolledBack) {
  // This run has to commit, or the second would have nothing to collide with. It is not given
  // LogPath(), so the single END record counted below belongs to the second run.
  ASSERT_EQ(Zorvan({"/f", SampleCatalog()}).exitCode, 0);
  const Outcome again = Zorvan({"/f", SampleCatalog(), "/l", LogPath()});
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(again.exitCode, 1) << log;
  EXPECT_TRUE(Contains(log, "T_NEW_CATALOG is illegal. Catalog already uploaded.")) << log;
  EXPECT_TRUE(Contains(again.out, "; rolled back; ")) << again.out;
  // The comparison is for equality, so one further line on standard error would fail the test.
  EXPECT_EQ(again.err, "zorvan: the upload ended without a commit: T_NEW_CATALOG is illegal. Catalog already uploaded.\n");
  EXPECT_EQ(RecordsEndingWith(log, "END"), 1u) << log;
}

TEST_F(ZorvanUpload, AlreadyUploadedCatalogWithoutTransactionIsReadToTheEndAndRolledBack) {
  const std::string document = scratch_.Write("header-only.xml", kHeaderOnly);
  // A header alone is enough for a commit, which leaves the catalog in the database for the second
  // run to find.
  ASSERT_EQ(Zorvan({"/f", document}).exitCode, 0);
  const Outcome again = Zorvan({"/f", document, "/l", LogPath()});
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(again.exitCode, 1) << log;
  // With no T_NEW_CATALOG element in the document, the error of the previous test does not arise.
  // The refusal therefore shows in the exit status and the summary, and standard error points to
  // the log in place of an error text.
  EXPECT_FALSE(Contains(log, "[ERROR]")) << "read without error: " << log;
  EXPECT_TRUE(Contains(again.out, "; rolled back; ")) << again.out;
  EXPECT_EQ(again.err, "zorvan: the upload ended without a commit: the reason is in the log\n");
}

TEST_F(ZorvanUpload, DocumentThatIsNotWellFormedIsRolledBack) {
  // The first 300 characters end just after the "<" of the closing CATALOG tag. CATALOG_ID is
  // therefore complete, while CATALOG, HEADER and BMECAT stay open. That lets the last check look
  // for HEAD-ONLY as a trace of a partial load. Longer text ahead of that point would move the
  // cut.
  const std::string document = scratch_.Write("broken.xml", std::string(kHeaderOnly).substr(0, 300));
  const Outcome run = Zorvan({"/f", document, "/l", LogPath()});
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(run.exitCode, 1) << log;
  EXPECT_TRUE(Contains(log, "[ERROR]")) << log;
  EXPECT_TRUE(Contains(run.out, "; rolled back; ")) << run.out;
  EXPECT_FALSE(Contains(Catalogs(), "HEAD-ONLY")) << Catalogs();
}

// A writer failure that stops the document: the catalog row cannot be
// inserted. The failure is logged with its statement and everything is
// rolled back.
TEST_F(ZorvanUpload, WriterFailureStopsTheDocumentAndRollsBack) {
  {
    // The inner block destroys this handle before the binary starts, so the test does not keep its
    // own connection to the SQLite file during the upload. The trigger is part of the database
    // file and so acts on the binary's connection too.
    auto catalog = db::OpenConnection("sqlite:" + CatalogDatabaseFile());
    // RAISE(ABORT) makes the INSERT fail with the given text. That text is what the log is
    // searched for below, to show that the database's own message gets through.
    catalog->Execute("CREATE TRIGGER refuse_catalog BEFORE INSERT ON CATALOG BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  }
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/l", LogPath()});
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(run.exitCode, 1) << log;
  EXPECT_TRUE(Contains(log, "rolled back: ")) << log;
  EXPECT_TRUE(Contains(log, "refused by test")) << "the database's text: " << log;
  EXPECT_TRUE(Contains(log, "INSERT INTO CATALOG")) << "the statement: " << log;
  EXPECT_TRUE(Contains(run.out, "Run summary: articles inserted 0,")) << run.out;
  EXPECT_TRUE(Contains(run.out, "; rolled back; ")) << run.out;
  EXPECT_EQ(RecordsEndingWith(log, "END"), 1u) << log;
  // A connection opened after the run sees committed rows only, so zero products and zero nodes
  // show that nothing of the document was kept.
  auto catalog = db::OpenConnection("sqlite:" + CatalogDatabaseFile());
  EXPECT_EQ(db::AsInteger(catalog->Query("SELECT COUNT(*) FROM PRODUCT").rows.at(0).at(0)), 0);
  EXPECT_EQ(db::AsInteger(catalog->Query("SELECT COUNT(*) FROM CATALOGNODE").rows.at(0).at(0)), 0);
}

// A commit the database refuses (a deferred foreign key broken by a trigger
// on CATALOG is checked only at COMMIT): the run must not report success.
TEST_F(ZorvanUpload, RefusedCommitIsNoSuccess) {
  {
    auto catalog = db::OpenConnection("sqlite:" + CatalogDatabaseFile());
    // SQLite enforces foreign keys per connection, so the trap works only if the binary's own
    // connection has enforcement switched on.
    catalog->Execute(
        "CREATE TABLE COMMIT_TRAP (CATALOGID INTEGER REFERENCES CATALOG (CATALOGID) DEFERRABLE INITIALLY DEFERRED)");
    // The insert into CATALOG succeeds here, unlike in the previous test. The trigger then adds a
    // row that refers to catalog -1, which does not exist, and this stays unnoticed until COMMIT.
    catalog->Execute("CREATE TRIGGER commit_trap AFTER INSERT ON CATALOG BEGIN INSERT INTO COMMIT_TRAP VALUES (-1); END");
  }
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/l", LogPath()});
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(run.exitCode, 1) << log;
  EXPECT_TRUE(Contains(log, "Catalog commit failed.")) << log;
  EXPECT_FALSE(Contains(run.out, "; committed; ")) << run.out;
  auto catalog = db::OpenConnection("sqlite:" + CatalogDatabaseFile());
  // In SQLite a COMMIT refused for a deferred key leaves the transaction open. The products are
  // gone only once it is rolled back or the connection closes, which this count confirms from
  // outside.
  EXPECT_EQ(db::AsInteger(catalog->Query("SELECT COUNT(*) FROM PRODUCT").rows.at(0).at(0)), 0);
}

// Writes a new catalog of `articles` small articles, each placed in one group.
void WriteLargeCatalog(const std::string& path, int articles) {
  // The document is streamed to the file piece by piece, so the test process does not hold it as
  // one string. Binary mode writes each "\n" unchanged.
  std::ofstream out(path, std::ios::binary);
  // The groups form a tree of two: root 1 under parent 0, and leaf 2 under parent 1. The
  // placements at the end name group 2, so its id must stay the same in both places.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\">\n"
         "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>LARGE</CATALOG_ID><CATALOG_VERSION>1.0</CATALOG_VERSION>"
         "<CURRENCY>EUR</CURRENCY></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">"
      << kSupplierDuns << "</SUPPLIER_ID><SUPPLIER_NAME>" << kSupplierName
      << "</SUPPLIER_NAME></SUPPLIER></HEADER>\n<T_NEW_CATALOG>\n<CATALOG_GROUP_SYSTEM>"
         "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID><GROUP_NAME>Alle</GROUP_NAME><PARENT_ID>0</PARENT_ID>"
         "</CATALOG_STRUCTURE><CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>2</GROUP_ID><GROUP_NAME>Blatt</GROUP_NAME>"
         "<PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>\n";
  // The remainders make values repeat: article 170 gets manufacturer "Hersteller 20" (170 % 50)
  // and price 70.50 (170 % 100). The whole document thus has at most 50 manufacturer names.
  for (int i = 0; i < articles; ++i) {
    out << "<ARTICLE mode=\"new\"><SUPPLIER_AID>A-" << i << "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Artikel "
        << i << "</DESCRIPTION_SHORT><MANUFACTURER_NAME>Hersteller " << i % 50
        << "</MANUFACTURER_NAME></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
           "</ARTICLE_ORDER_DETAILS><ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>"
        << i % 100 << ".50</PRICE_AMOUNT><TERRITORY>DE</TERRITORY></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS></ARTICLE>\n";
  }
  // The placements follow in a second loop because they come after the last article in the
  // document. Both loops must run over the same range, since A-i here refers to the article
  // written above.
  for (int i = 0; i < articles; ++i)
    out << "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>A-" << i
        << "</ART_ID><CATALOG_GROUP_ID>2</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
  out << "</T_NEW_CATALOG>\n</BMECAT>\n";
}

// 100,000 articles are loaded with flat memory: the whole run stays far below
// the size of the document.
TEST_F(ZorvanUpload, UnreachableCatalogDatabaseIsReportedPerAttemptAndAtTheRollback) {
  // A store whose databases cannot be opened: every attempt to connect is
  // reported once, nothing is read, and the rollback finds no open connection.
  {
    // This replaces the working store made by SetUp. SQLite creates a database file but not its
    // folder, so a path inside the absent folder "missing" cannot be opened. The block closes the
    // stream, and so flushes it, before the binary reads the store.
    std::ofstream store(scratch_.File("Dravik.ini"), std::ios::trunc);
    store << "[CONNECTIONS]\n"
          << "LumeraConnection_ConnectionString=sqlite:" << scratch_.File("missing/lumera.db") << "\n"
          << "OskarnConnection_ConnectionString=sqlite:" << scratch_.File("missing/oskarn.db") << "\n";
  }
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/l", LogPath()});
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(run.exitCode, 1) << log;
  EXPECT_EQ(RecordsEndingWith(log, "Connect to Lumera database failed."), 2u) << log;
  EXPECT_EQ(RecordsEndingWith(log, "Could not complete rollback transaction. Lumera connection not open."), 1u) << log;
  EXPECT_EQ(RecordsEndingWith(log, "END"), 1u) << log;
  EXPECT_TRUE(Contains(run.out, "; rolled back; ")) << run.out;
}

TEST_F(ZorvanUpload, LargeCatalogIsLoadedWithFlatMemory) {
  // The two checks of the summary repeat this number as text, so they must change with it.
  constexpr int kArticles = 100000;
  const std::string document = scratch_.File("large.xml");
  WriteLargeCatalog(document, kArticles);
  const Outcome run = Zorvan({"/f", document, "/l", LogPath()});
  const std::string log = ReadFile(LogPath());
  ASSERT_EQ(run.exitCode, 0) << log.substr(0, 4000);
  EXPECT_TRUE(Contains(run.out, "articles inserted 100000,")) << run.out;
  EXPECT_TRUE(Contains(run.out, "placements written 100000,")) << run.out;
  if (testsupport::kResidentMemoryMeasured) {
    // The limit is 65,536 KiB, that is 64 MiB, for the peak of the whole run.
    EXPECT_LT(run.peakResidentKiB, 64 * 1024) << "peak resident memory in KiB";
  }
  // The peak is recorded in the test report even where the limit above is not checked.
  // RecordProperty takes an int or a string, hence the cast.
  RecordProperty("PeakResidentKiB", static_cast<int>(run.peakResidentKiB));
}

TEST_F(ZorvanUpload, AStoreThatOthersCanReadIsNamedOnStandardErrorAndInTheLog) {
  const std::string store = scratch_.File("Dravik.ini");
  // Mode 0644 adds read permission for group and others. The run is expected to warn and still
  // upload, so the exit status stays 0.
  ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
  const Outcome loose = Zorvan({"/f", SampleCatalog(), "/l", LogPath()});
  EXPECT_EQ(loose.exitCode, 0) << loose.err;
  const std::string warning = "The configuration store " + store + " can be read by other users";
  EXPECT_TRUE(Contains(loose.err, "zorvan: " + warning)) << loose.err;
  EXPECT_TRUE(Contains(ReadFile(LogPath()), "[WARNING] : " + warning)) << ReadFile(LogPath());
  ASSERT_EQ(::chmod(store.c_str(), 0600), 0);
  // The first run has already loaded this catalog, so this one is refused and writes its own
  // message to standard error. For that reason the check looks for the absence of the warning and
  // not for an empty stream.
  const Outcome kept = Zorvan({"/f", SampleCatalog(), "/l", LogPath()});
  EXPECT_EQ(kept.err.find("can be read by other users"), std::string::npos) << kept.err;
}

}  // namespace
}  // namespace zorvan::runtest
