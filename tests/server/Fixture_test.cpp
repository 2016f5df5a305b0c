// The end-to-end fixture itself, and the real programs on the sample catalog:
// SQLite and PostgreSQL give the same dump, and so does the minified document.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "server/ConfigStore.h"
#include "support/ScratchFolder.h"
#include "support/ServerFixture.h"

namespace zorvan::testsupport {
namespace {

// The helpers are tested first, then the real programs are run as separate processes against new
// databases. MinifyXml and RunProgram are checked alone because the later tests build on them.
// TestServerTest repeats its cases for each backend: a server is created, a partner is added where
// the upload should succeed, zorvan loads the sample, and exit code, log and dump are compared.
// The last test does without TestServer and sets everything up through zorvan-admin, as a user
// would.
const std::string kSample = std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml";

TEST(MinifyXml, DropsOnlyWhitespaceBetweenTags) {
  struct Case {
    const char* document;
    const char* minified;
  };
  // Whitespace goes only where a gap between two pieces of markup holds nothing else. The rows
  // cover what could mislead a simple scan: line breaks inside a DOCTYPE, a > inside a quoted
  // attribute, and tags or spaces inside a comment or CDATA section. In the last row the blanks
  // touch text and must stay.
  const Case cases[] = {
      {"<a>\n  <b>x</b>\n</a>\n", "<a><b>x</b></a>"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n <!ENTITY e \"v\">\n]>\n<a/>", "<?xml version=\"1.0\"?><!DOCTYPE a [\n <!ENTITY e \"v\">\n]><a/>"},
      {"<a> text with  spaces </a>", "<a> text with  spaces </a>"},
      {"<a t=\"x > y\">\n\t<b/>\r\n</a>", "<a t=\"x > y\"><b/></a>"},
      {"<a><!-- keep  this --> <![CDATA[  <raw> ]]> </a>", "<a><!-- keep  this --><![CDATA[  <raw> ]]></a>"},
      {"<a>&amp; <b/> x </a>", "<a>&amp; <b/> x </a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(MinifyXml(c.document), c.minified) << c.document;
}

TEST(RunProgram, PassesArgumentsAndEnvironmentWithoutAShell) {
  ScopedEnv env;
  env.Set("ZORVAN_FIXTURE_REMOVED", "present");
  // An entry with nothing after the equals sign removes the variable from the child's environment,
  // although the test process has it set. The semicolon and the $(...) must arrive as plain
  // characters.
  const auto run = RunProgram("/usr/bin/env", {}, {"ZORVAN_FIXTURE_SET=a b;$(echo no)", "ZORVAN_FIXTURE_REMOVED="});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("ZORVAN_FIXTURE_SET=a b;$(echo no)\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ZORVAN_FIXTURE_REMOVED"), std::string::npos) << run.out;

  // printf reuses its format for each further argument, so the bars show where one argument ends.
  // A shell would have split the words, dropped the quotes or expanded the star.
  const auto printed = RunProgram("/usr/bin/printf", {"%s|", "two words", "'quoted'", "*"});
  EXPECT_EQ(printed.out, "two words|'quoted'|*|");
  EXPECT_EQ(RunProgram("/bin/false", {}).exitCode, 1);
  const auto missing = RunProgram("/nonexistent/program", {});
  // A program that cannot be started is reported as exit code 127, as shells do, with the reason
  // in err, so callers need no separate error path.
  EXPECT_EQ(missing.exitCode, 127);
  EXPECT_NE(missing.err.find("cannot start /nonexistent/program"), std::string::npos);
}

class TestServerTest : public BackendTest {};

TEST_P(TestServerTest, StoreNamesBothFreshDatabases) {
  TestServer server(GetParam());
  ScopedEnv env;
  // The test reads the store through the same lookup as the programs, so it checks the file the
  // server wrote and not only the server's own accessors.
  env.Set("DRAVIK_CONFIG", server.ConfigPath());
  auto store = server::MakeIniConfiguration();
  ASSERT_EQ(store->LoadStore("Dravik", -1), S_OK);
  EXPECT_EQ(store->GetSetting("CONNECTIONS", server::kCatalogKey), server.CatalogConnectionString());
  EXPECT_EQ(store->GetSetting("CONNECTIONS", server::kCommonKey), server.CommonConnectionString());
  EXPECT_NE(server.CatalogConnectionString(), server.CommonConnectionString());
  struct stat info {};
  ASSERT_EQ(::stat(server.ConfigPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_EQ(server.AddPartner("First"), 1);
  // The third argument asks for a fixed id. Without it, the first partner in a new database gets
  // 1.
  EXPECT_EQ(server.AddPartner("Buyer", "111", 40), 40);
  const std::string dump = server.Dump();
  EXPECT_NE(dump.find("BUSINESSPARTNER|BUSINESSPARTNERID=1|NAME=First|DUNSNUMBER=NULL\n"), std::string::npos);
  EXPECT_NE(dump.find("BUSINESSPARTNER|BUSINESSPARTNERID=40|NAME=Buyer|DUNSNUMBER=111\n"), std::string::npos);
  EXPECT_NE(dump.find("CURRENCY|CURRENCYCODE=USD\n"), std::string::npos);
  // The search matches anywhere in the dump, so it proves that a new server holds no product rows.
  EXPECT_EQ(dump.find("PRODUCT|"), std::string::npos);

  const std::string folder = server.Folder();
  EXPECT_EQ(server.WriteFile("sub/doc.xml", "<a/>"), folder + "/sub/doc.xml");
  EXPECT_EQ(ReadFile(folder + "/sub/doc.xml"), "<a/>");
}

TEST_P(TestServerTest, SampleCatalogCommitsAndItsMinifiedTwinGivesTheSameDump) {
  TestServer server(GetParam());
  server.AddPartner("Kontorwaren Beispiel GmbH", "314159265");
  const auto run = server.RunZorvan({"/f", kSample, "/l", server.LogPath(), "/lo", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err << run.log;
  EXPECT_NE(run.log.find("Catalog commit successful."), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("STARTED"), std::string::npos);
  const std::string dump = server.Dump(true);
  EXPECT_NE(dump.find("PRODUCT|"), std::string::npos);

  // The twin has databases of its own with the same partner, so both uploads start from the same
  // rows.
  TestServer twin(GetParam());
  twin.AddPartner("Kontorwaren Beispiel GmbH", "314159265");
  const std::string minified = twin.WriteFile("minified.xml", MinifyXml(ReadFile(kSample)));
  const auto twinRun = twin.RunZorvan({"/f", minified, "/l", twin.Folder() + "/twin.log"});
  EXPECT_EQ(twinRun.exitCode, 0) << twinRun.err << twinRun.log;
  EXPECT_EQ(twin.Dump(true), dump);
  // The plain dumps must match too, which means that the rows were also numbered alike and
  // whitespace had no influence on the order of inserts.
  EXPECT_EQ(twin.Dump(), server.Dump());
}

TEST_P(TestServerTest, UnknownSupplierRollsBackAndLeavesNothing) {
  TestServer server(GetParam());
  // No partner is added, so the supplier in the sample is unknown and the upload must fail. The
  // dump taken here already holds the currency rows, so the later comparison is with this state
  // and not with an empty text.
  const std::string before = server.Dump();
  const auto run = server.RunZorvan({"/f", kSample, "/l", server.LogPath(), "/lo", "2"}, {"LANG=de_DE.UTF-8"});
  EXPECT_EQ(run.exitCode, 1) << run.err << run.log;
  // German texts, read back from the log's ISO 8859-1 bytes.
  EXPECT_NE(run.log.find("Katalog erfolgreich zurückgesetzt."), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("in der Geschäftspartnertabelle nicht vorhanden"), std::string::npos) << run.log;
  EXPECT_EQ(server.Dump(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, TestServerTest, AllBackends(), BackendParamName);

TEST(SampleAcrossBackends, SqliteAndPostgresGiveTheSameDump) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  TestServer sqlite(TestBackend::Sqlite);
  TestServer postgres(TestBackend::Postgres);
  // The loop goes over pointers, so it works on the two servers themselves. ASSERT ends the test
  // at the first failed upload, since comparing the dumps would then say nothing about the
  // backends.
  for (TestServer* server : {&sqlite, &postgres}) {
    server->AddPartner("Kontorwaren Beispiel GmbH", "314159265");
    const auto run = server->RunZorvan({"/f", kSample, "/l", server->LogPath()});
    ASSERT_EQ(run.exitCode, 0) << BackendName(server->backend()) << run.err << run.log;
  }
  EXPECT_EQ(sqlite.Dump(), postgres.Dump());
  EXPECT_EQ(sqlite.Dump(true), postgres.Dump(true));
}

// On a fresh machine: zorvan-admin init, a partner, then zorvan on the sample.
TEST(FreshMachine, AdminInitThenUpload) {
  std::string home = ::testing::TempDir() + "zorvan-fresh-XXXXXX";
  ASSERT_NE(::mkdtemp(home.data()), nullptr);
  if (std::filesystem::exists("/etc/dravik/Dravik.ini")) GTEST_SKIP() << "this machine has /etc/dravik/Dravik.ini";
  // The empty entries remove these variables, so whatever the developer's session has set cannot
  // leak in. Only HOME is left to lead the programs to their files, and init, partner and upload
  // must all arrive at the same store by it.
  const std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "DRAVIK_CONFIG=",
                                        "LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES=", "DISPLAY=", "WAYLAND_DISPLAY=",
                                        "QT_QPA_PLATFORM="};
  const std::string bin = ZORVAN_BINARY_DIR;
  // The order matters: init creates the store and databases that the partner is added to, and the
  // upload needs that partner. Each step is an ASSERT because the next one depends on it.
  ASSERT_EQ(RunProgram(bin + "/zorvan-admin", {"init"}, env).exitCode, 0);
  // No DUNS number is given, so the upload has to succeed with a partner known only by name.
  ASSERT_EQ(RunProgram(bin + "/zorvan-admin", {"partner", "add", "--name", "Kontorwaren Beispiel GmbH"}, env).exitCode, 0);
  const std::string log = home + "/run.log";
  const auto run = RunProgram(bin + "/zorvan", {"/f", kSample, "/l", log, "/lo", "2"}, env);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(ReadFile(log).find("Catalog commit successful."), std::string::npos) << ReadFile(log);
  const auto catalogs = RunProgram(bin + "/zorvan-admin", {"catalogs"}, env);
  // The tabs on both sides tie the match to a whole column of the listing.
  EXPECT_NE(catalogs.out.find("\tBUERO-2026\t"), std::string::npos) << catalogs.out;
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace zorvan::testsupport
