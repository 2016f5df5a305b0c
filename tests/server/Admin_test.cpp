// The real zorvan-admin binary: init, partners, currencies, dump, catalogs,
// and its exit status and messages for every kind of mistake.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "server/ConfigStore.h"
#include "support/ServerFixture.h"

namespace zorvan::testsupport {
namespace {

const std::string kAdmin = std::string(ZORVAN_BINARY_DIR) + "/zorvan-admin";

// A fresh home: no store, no data folder; the admin runs in English.
class AdminTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so it needs a writable string, and home_ takes the name
  // only once the folder exists. TearDown also runs after a skip, so home_ is set before the check
  // for a system-wide store. If mkdtemp fails, home_ stays empty and remove_all removes nothing.
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "zorvan-admin-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    // Changing HOME does not move this path. On a machine that has the file, the cases that expect
    // "No configuration store found" could not be relied on.
    if (std::filesystem::exists("/etc/dravik/Dravik.ini")) GTEST_SKIP() << "this machine has /etc/dravik/Dravik.ini";
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // The caller's entries are appended, so a name can occur twice, and the tests that pass LANG or
  // XDG_DATA_HOME count on the later entry winning. LC_ALL and LC_MESSAGES are blanked because
  // they take precedence over LANG; a value from the developer's shell would otherwise decide the
  // language of the messages.
  RunResult Admin(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {"HOME=" + home_, "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "DRAVIK_CONFIG=",
                                    "LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES="};
    all.insert(all.end(), env.begin(), env.end());
    return RunProgram(kAdmin, args, all);
  }
  // This is the default place below HOME. It does not hold for a test that passes XDG_CONFIG_HOME
  // itself.
  std::string StorePath() const { return home_ + "/.config/dravik/Dravik.ini"; }

  std::string home_;
};

// Counts the lines that begin with the prefix; text further along a line is ignored. For
// "a|1\na|2" and "a|" the start moves from 0 to 4 and then to the end, giving 2. A last line
// without a newline is counted as well, and an empty text gives 0. compare() shortens its length
// at the end of the text, so a line shorter than the prefix does no harm.
int LineCount(const std::string& text, const std::string& prefix) {
  int count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (text.compare(start, prefix.size(), prefix) == 0) ++count;
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return count;
}

TEST_F(AdminTest, InitMakesSqliteDatabasesAndAPrivateStore) {
  const auto init = Admin({"init"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_NE(init.out.find("Schema of the Lumera database created."), std::string::npos) << init.out;
  EXPECT_NE(init.out.find("181 currency codes added to the Oskarn database."), std::string::npos) << init.out;
  EXPECT_TRUE(std::filesystem::exists(home_ + "/.local/share/zorvan/lumera.db"));
  EXPECT_TRUE(std::filesystem::exists(home_ + "/.local/share/zorvan/oskarn.db"));
  struct stat info {};
  ASSERT_EQ(::stat(StorePath().c_str(), &info), 0);
  // The mask drops the file type bits of st_mode, leaving the permissions to be compared: read and
  // write for the owner, nothing for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const auto dump = Admin({"dump"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  // This is the same 181 that init reported above, here counted from the rows themselves. A change
  // to the built-in currency list changes both checks.
  EXPECT_EQ(LineCount(dump.out, "CURRENCY|CURRENCYCODE="), 181);
  EXPECT_EQ(LineCount(dump.out, "CURRENCY|CURRENCYCODE=EUR"), 1);
  EXPECT_EQ(LineCount(dump.out, "PRODUCT|"), 0);

  // A second init refuses to replace the store; --force replaces it and keeps the data.
  const auto again = Admin({"init"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("exists already. Use --force"), std::string::npos) << again.err;
  // The partner is added before the forced init so that its presence afterwards shows that the
  // databases were kept while the store was replaced.
  ASSERT_EQ(Admin({"partner", "add", "--name", "Kept"}).exitCode, 0);
  const auto forced = Admin({"init", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_NE(forced.out.find("holds the schema already"), std::string::npos) << forced.out;
  // The tabs on both sides make this match a complete NAME column and not part of a longer name.
  EXPECT_NE(Admin({"partner", "list"}).out.find("\tKept\t"), std::string::npos);
}

TEST_F(AdminTest, InitHonoursXdgFolders) {
  // These two entries follow the blank ones that Admin sets. With them the databases lie directly
  // under data/zorvan and the store under config/dravik, without the .local/share and .config
  // parts of the defaults.
  const auto init = Admin({"init"}, {"XDG_DATA_HOME=" + home_ + "/data", "XDG_CONFIG_HOME=" + home_ + "/config"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_TRUE(std::filesystem::exists(home_ + "/data/zorvan/lumera.db"));
  EXPECT_TRUE(std::filesystem::exists(home_ + "/config/dravik/Dravik.ini"));
}

TEST_F(AdminTest, PartnersAndCurrencies) {
  ASSERT_EQ(Admin({"init"}).exitCode, 0);
  // The quote, the semicolon and the comment dashes would break or end an SQL statement built by
  // joining strings. The listing below expects the name back character for character.
  const auto first = Admin({"partner", "add", "--name", "Supplier O'Neil; DROP TABLE X --", "--duns", "123456789"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("added with id 1."), std::string::npos) << first.out;
  // This call also covers the "--name=VALUE" spelling; the others pass the value as a separate
  // argument.
  const auto buyer = Admin({"partner", "add", "--name=Buyer", "--buyer-id", "42"});
  EXPECT_EQ(buyer.exitCode, 0) << buyer.err;
  // The next automatic id has to follow an id given by hand: after 1 and 42 it is 43, not 2.
  // Otherwise automatic ids would sooner or later run into the given one.
  const auto next = Admin({"partner", "add", "--name", "After"});
  EXPECT_NE(next.out.find("added with id 43."), std::string::npos) << next.out;
  const auto taken = Admin({"partner", "add", "--name", "Again", "--buyer-id", "42"});
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_NE(taken.err.find("id 42 exists already"), std::string::npos) << taken.err;

  // The whole output is compared, so it also shows that the refused partner "Again" left no row. A
  // partner without a DUNS number still ends with the tab before the empty column.
  const auto list = Admin({"partner", "list"});
  EXPECT_EQ(list.out,
            "ID\tNAME\tDUNS\n1\tSupplier O'Neil; DROP TABLE X --\t123456789\n42\tBuyer\t\n43\tAfter\t\n");

  EXPECT_EQ(Admin({"currency", "add", "XTQ"}).exitCode, 0);
  // EUR is one of the codes that init added, so adding it again is refused with status 1. XTQ
  // above is accepted because it was not in the list.
  const auto duplicate = Admin({"currency", "add", "EUR"});
  EXPECT_EQ(duplicate.exitCode, 1);
  EXPECT_NE(duplicate.err.find("Currency EUR exists already."), std::string::npos);
  EXPECT_EQ(LineCount(Admin({"dump"}).out, "CURRENCY|CURRENCYCODE=XTQ"), 1);
}

TEST_F(AdminTest, MistakesGiveClearMessagesAndExitStatus) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // None of these cases has a store. A status of 2 therefore also shows that the arguments are
  // checked before a store is looked for: "--buyer-id 0" gives 2, while a correct "partner list"
  // gives 1.
  const Case usage[] = {
      {{}, 2, "Usage:"},
      {{"frobnicate"}, 2, "Unknown command: frobnicate"},
      {{"partner"}, 2, "Unknown command: partner"},
      {{"partner", "add"}, 2, "partner add needs a non-empty --name NAME."},
      {{"partner", "add", "--name"}, 2, "Unknown option or missing value: --name"},
      {{"partner", "add", "--name", "X", "--buyer-id", "abc"}, 2, "The buyer id must be a positive whole number: abc"},
      {{"partner", "add", "--name", "X", "--buyer-id", "0"}, 2, "positive whole number: 0"},
      {{"partner", "add", "--name", "X", "--colour", "red"}, 2, "Unknown option or missing value: --colour"},
      {{"partner", "list", "extra"}, 2, "Unknown option or missing value: extra"},
      {{"currency", "add", "eur"}, 2, "three capital letters A to Z: eur"},
      {{"currency", "add"}, 2, "Unknown option or missing value: CODE"},
      {{"dump", "--sorted"}, 2, "Unknown option or missing value: --sorted"},
      {{"catalogs", "now"}, 2, "Unknown option or missing value: now"},
      {{"init", "--catalog", "sqlite:/tmp/a.db"}, 2, "--catalog and --common must be given together."},
      {{"init", "--bogus"}, 2, "Unknown option or missing value: --bogus"},
      // Without a store every database command fails with status 1.
      {{"partner", "list"}, 1, "No configuration store found"},
      {{"dump"}, 1, "No configuration store found"},
      {{"catalogs"}, 1, "No configuration store found"},
      {{"currency", "add", "EUR"}, 1, "No configuration store found"},
  };
  // The checks are EXPECT and not ASSERT, so one failing case does not hide those after it. The
  // joined arguments in the message tell which case failed.
  for (const auto& c : usage) {
    const auto run = Admin(c.args);
    std::string shown;
    for (const auto& arg : c.args) shown += arg + " ";
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << run.err;
  }
  // Help that was asked for is a success, while a call without arguments also shows the usage but
  // ends with status 2.
  EXPECT_EQ(Admin({"--help"}).exitCode, 0);
}

TEST_F(AdminTest, UnreachableDatabaseFailsWithoutShowingTheConnectionString) {
  // The server name is a path below the test's own folder where nothing exists, so the connection
  // fails without touching a network, whether or not the driver is installed. TopSecret99 is the
  // marker that the checks look for in the output.
  const std::string secret = "Driver={PostgreSQL Unicode};Servername=" + home_ +
                             "/no-server;Port=5;Database=nothing;UID=someone;PWD=TopSecret99";
  const auto init = Admin({"init", "--catalog", secret, "--common", secret});
  EXPECT_EQ(init.exitCode, 1);
  EXPECT_NE(init.err.find("Cannot connect to the Lumera database"), std::string::npos) << init.err;
  // An error text from the driver or from the program could carry the connection string along, so
  // both streams are searched for the password.
  EXPECT_EQ(init.err.find("TopSecret99"), std::string::npos) << init.err;
  EXPECT_EQ(init.out.find("TopSecret99"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(StorePath()));  // nothing written for databases that cannot be used

  // A store naming a database that is gone.
  std::string error;
  // The store is written directly because init has just refused to make one from such a string.
  // Neither entry can be opened: the first names a file in an absent folder, the second the absent
  // server. Each command below therefore fails, whichever of the two databases it turns to first.
  ASSERT_TRUE(server::WriteIniStore(StorePath(), "sqlite:" + home_ + "/gone/lumera.db", secret, error));
  // The first element spells out its type because the compiler deduces the type of the list from
  // it; the other elements are converted to it.
  for (const auto& args : {std::vector<std::string>{"dump"}, {"partner", "list"}, {"catalogs"}}) {
    const auto run = Admin(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    // The text stops before the database name, since the commands need not fail on the same one.
    EXPECT_NE(run.err.find("Cannot connect to the"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("TopSecret99"), std::string::npos) << run.err;
  }
  // A store without the keys.
  std::ofstream(StorePath(), std::ios::trunc) << "[CONNECTIONS]\n";
  // The temporary stream above is closed at the end of its statement, so the binary finds the
  // finished file. Partners are kept in the Oskarn database, which is why that name appears in the
  // message.
  const auto missing = Admin({"partner", "list"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no connection string for the Oskarn database"), std::string::npos) << missing.err;
}

TEST_F(AdminTest, FollowsTheGermanLocale) {
  // Setting LANG is enough because Admin has blanked LC_ALL and LC_MESSAGES, which would otherwise
  // override it.
  const auto run = Admin({"frobnicate"}, {"LANG=de_DE.UTF-8"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("Unbekannter Befehl: frobnicate"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Aufruf:"), std::string::npos) << run.err;
}

// Against both backends through a TestServer's store.
class AdminOnBackendTest : public BackendTest {};

TEST_P(AdminOnBackendTest, CatalogsCountWhatIsLoaded) {
  TestServer server(GetParam());
  // With nothing loaded the command prints a sentence in place of the table, so not even the
  // header line may appear.
  const auto empty = server.RunAdmin({"catalogs"});
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(empty.out, "No catalogs are loaded.\n");

  const auto partner = server.AddPartner("ACME", "", 7);
  auto catalog = server.OpenCatalog();
  // Inserts one row and returns the id the database gave it. The dialect builds the statement
  // because the backends differ in how they hand back a generated id. The rows that follow need
  // these ids as references, so the order is catalog, category, nodes, products.
  auto insert = [&](const char* table, std::vector<std::string> columns, const char* identity, db::Params values) {
    return db::AsInteger(
        catalog->Query(catalog->Dialect().InsertReturningIdentity(table, columns, identity), values).rows.at(0).at(0));
  };
  const auto id = insert("CATALOG", {"SUPPLIERCATALOGID", "VERSION", "CATALOGNAME"}, "CATALOGID",
                         {std::string("C1"), std::string("2.0"), std::string("Tools")});
  catalog->Execute("INSERT INTO CATALOGBYLANGUAGE (CATALOGID, LANGUAGEID) VALUES (?, 'deu')", {id});
  catalog->Execute("INSERT INTO CATALOGNODEBYBP (CATALOGID, BUSINESSPARTNERID) VALUES (?, ?)", {id, partner});
  const auto category = insert("PRODUCTCATEGORY", {"CATEGORYNAME"}, "CATEGORYID", {std::string("Leaf")});
  // One node has no category and the other has one. Both count as nodes, which gives the 2 in the
  // NODES column.
  insert("CATALOGNODE", {"CATALOGID", "GROUPID"}, "NODEID", {id, std::string("1")});
  insert("CATALOGNODE", {"CATALOGID", "GROUPID", "CATEGORYID"}, "NODEID", {id, std::string("2"), category});
  // Three products with two prices each give 3 in PRODUCTS and 6 in PRICES. A query that joined
  // prices and products without care would report 6 products.
  for (const char* part : {"P1", "P2", "P3"}) {
    const auto product = insert("PRODUCT", {"PARTNUMBER", "BUSINESSPARTNERID", "VERSION", "SUPPLIERCATALOGID"},
                                "PRODUCTID", {std::string(part), partner, std::string("2.0"), std::string("C1")});
    catalog->Execute("INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICE) VALUES (?, 1)", {product});
    catalog->Execute("INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICE) VALUES (?, 2)", {product});
    // P3 is left without a category, so PLACEMENTS is 2 and differs from the number of products.
    if (std::string(part) != "P3") {
      catalog->Execute("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) VALUES (?, ?, 1)",
                       {product, category});
    }
  }
  // Another version's product does not count.
  insert("PRODUCT", {"PARTNUMBER", "BUSINESSPARTNERID", "VERSION", "SUPPLIERCATALOGID"}, "PRODUCTID",
         {std::string("OLD"), partner, std::string("1.0"), std::string("C1")});

  // Read from the left, the four counts of the expected row are 2 nodes, 3 products, 6 prices and
  // 2 placements. OLD has the same partner and supplier catalog id as the others and differs in
  // its version, 1.0 against 2.0; if the version were ignored, PRODUCTS would be 4.
  const auto run = server.RunAdmin({"catalogs"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "ID\tCATALOG\tVERSION\tLANGUAGE\tNAME\tNODES\tPRODUCTS\tPRICES\tPLACEMENTS\n" + std::to_string(id) +
                         "\tC1\t2.0\tdeu\tTools\t2\t3\t6\t2\n");
  // The dump of the binary is the fixture's.
  const auto dump = server.RunAdmin({"dump", "--by-key"});
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.out, server.Dump(true));
}

TEST_P(AdminOnBackendTest, InitWithGivenConnectionStrings) {
  ScratchDatabase catalog(GetParam());
  ScratchDatabase common(GetParam());
  std::string folder = ::testing::TempDir() + "zorvan-admin-init-XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string store = folder + "/Dravik.ini";
  // This suite does not use AdminTest::Admin, so it sets the store path and the language itself.
  // The same list goes to each call, as the later commands must find the store that init wrote.
  const std::vector<std::string> env = {"DRAVIK_CONFIG=" + store, "LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES="};
  const auto init =
      RunProgram(kAdmin, {"init", "--catalog", catalog.connectionString(), "--common", common.connectionString()}, env);
  EXPECT_EQ(init.exitCode, 0) << init.err;
  // The name holds a character outside ASCII and must come back unchanged from each backend. The
  // id given here is 5, so the next automatic one is expected to be 6.
  const auto added = RunProgram(kAdmin, {"partner", "add", "--name", "Über GmbH", "--buyer-id", "5"}, env);
  EXPECT_EQ(added.exitCode, 0) << added.err;
  const auto next = RunProgram(kAdmin, {"partner", "add", "--name", "Next"}, env);
  EXPECT_NE(next.out.find("added with id 6."), std::string::npos) << next.out << next.err;
  EXPECT_EQ(RunProgram(kAdmin, {"partner", "list"}, env).out, "ID\tNAME\tDUNS\n5\tÜber GmbH\t\n6\tNext\t\n");
  // The checks after the folder is made are EXPECT, which do not leave the function when they
  // fail, so this removal is reached in that case too.
  std::filesystem::remove_all(folder);
}

// A TEST_P runs only once its suite is instantiated. This line runs both tests of the suite for
// each value of AllBackends(), and BackendParamName supplies the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Backends, AdminOnBackendTest, AllBackends(), BackendParamName);

TEST_F(AdminTest, VersionAndEveryCommandsHelpGoToStandardOutput) {
  const auto version = Admin({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind with position 0 can match only at the start of the text, so comparing with 0 tests for a
  // prefix.
  EXPECT_EQ(version.out.rfind("zorvan-admin 1.", 0), 0u) << version.out;
  // The loop variable is a std::string and not a const char*, because it is joined to a literal
  // with + below.
  for (const std::string command : {"init", "partner", "currency", "dump", "catalogs", "catalog", "timeouts"}) {
    const auto help = Admin({command, "--help"});
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_EQ(help.out.rfind("Usage: zorvan-admin " + command, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "") << command;
  }
}

TEST_F(AdminTest, InitReadsTheConnectionStringsFromFilesSoThatNoneShowsInTheProcessList) {
  const std::string catalog = "sqlite:" + home_ + "/from-file-catalog.db";
  const std::string common = "sqlite:" + home_ + "/from-file-common.db";
  // One file ends its line with "\n" and the other with "\r\n". The store is searched below for
  // each connection string followed directly by "\n", so a carriage return left over from the
  // second file would fail the test.
  std::ofstream(home_ + "/catalog.conn") << catalog << "\n";
  std::ofstream(home_ + "/common.conn") << common << "\r\n";
  const auto init = Admin({"init", "--catalog-file", home_ + "/catalog.conn", "--common-file", home_ + "/common.conn"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  std::ifstream in(StorePath());
  const std::string store((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(store.find("LumeraConnection_ConnectionString=" + catalog + "\n"), std::string::npos) << store;
  EXPECT_NE(store.find("OskarnConnection_ConnectionString=" + common + "\n"), std::string::npos) << store;
  EXPECT_TRUE(std::filesystem::exists(home_ + "/from-file-catalog.db"));

  // Here "-" stands for standard input. --force is given because the store exists by now; without
  // it the refusal to replace the store could be the cause of the status 1.
  const auto empty = Admin({"init", "--force", "--catalog-file", "-", "--common-file", home_ + "/common.conn"});
  EXPECT_EQ(empty.exitCode, 1) << "standard input is empty here";
  EXPECT_NE(empty.err.find("Cannot read a connection string from -"), std::string::npos) << empty.err;
  const auto missing = Admin({"init", "--force", "--catalog-file", home_ + "/none", "--common-file", home_ + "/none"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Cannot read a connection string from " + home_ + "/none"), std::string::npos)
      << missing.err;
  // One standard input cannot supply two connection strings, so this counts as a mistake on the
  // command line, status 2, and not as a failed read, status 1.
  EXPECT_EQ(Admin({"init", "--catalog-file", "-", "--common-file", "-"}).exitCode, 2) << "one standard input";
  // A database may be given as a string or as a file, not as both. The status is 2 although no
  // file "x" was made, so the conflict is reported in preference to a failed read.
  EXPECT_EQ(Admin({"init", "--catalog", catalog, "--catalog-file", "x", "--common", common}).exitCode, 2);
}

TEST_F(AdminTest, EveryCommandsHelpDescribesItsOptionsInTheUsersLanguage) {
  struct Case {
    std::string command;
    std::vector<std::string> words;  // each on a line of its own in the option list
  };
  const Case cases[] = {
      {"init", {"--catalog CONNSTR", "--common CONNSTR", "--catalog-file FILE", "--common-file FILE", "--force"}},
      {"partner", {"--name NAME", "--duns DUNS", "--buyer-id N"}},
      {"currency", {"CODE"}},
      {"dump", {"--by-key"}},
      {"catalogs", {"--json"}},
      {"catalog", {"ID"}},
      {"timeouts", {"--statement SECONDS", "--commit SECONDS"}},
  };
  for (const auto& c : cases) {
    const auto help = Admin({c.command, "--help"});
    // The search for the options starts from this position, so an option named in the usage line
    // above the list does not count.
    const auto options = help.out.find("\n\nOptions:\n");
    ASSERT_NE(options, std::string::npos) << help.out;
    for (const auto& word : c.words) {
      // The line break and two spaces in front and the space behind pin the option to the start of
      // its own line. "--catalog CONNSTR " thus cannot be satisfied by the line of "--catalog-file
      // FILE".
      const auto line = help.out.find("\n  " + word + " ", options);
      ASSERT_NE(line, std::string::npos) << c.command << ": " << word << "\n" << help.out;
      // A description follows the option on its line.
      const auto end = help.out.find('\n', line + 1);
      // The position in line is that of the line break before the option, so the break, two spaces
      // and the word itself make up word.size() + 3. Being greater than word.size() + 12 asks for
      // at least ten more characters: for "ID" the distance must be 15 or more.
      EXPECT_GT(end - line, word.size() + 12) << help.out.substr(line, end - line);
    }
    EXPECT_NE(help.out.find("\n  -h,--help "), std::string::npos) << help.out;
  }
  const auto whole = Admin({"--help"});
  EXPECT_EQ(whole.out.rfind("Usage:\n", 0), 0u) << whole.out;
  EXPECT_NE(whole.out.find("\n  -V,--version "), std::string::npos) << whole.out;

  // The placeholders are translated along with the descriptions, CONNSTR to VERBINDUNG and FILE to
  // DATEI, while the option names stay the same.
  const auto german = Admin({"init", "--help"}, {"LANG=de_DE.UTF-8"});
  EXPECT_EQ(german.out.rfind("Aufruf: zorvan-admin init", 0), 0u) << german.out;
  EXPECT_NE(german.out.find("\n\nOptionen:\n"), std::string::npos) << german.out;
  EXPECT_NE(german.out.find("\n  --catalog VERBINDUNG "), std::string::npos) << german.out;
  EXPECT_NE(german.out.find("\n  --catalog-file DATEI "), std::string::npos) << german.out;
  EXPECT_NE(german.out.find("Ersetzt einen bereits vorhandenen Konfigurationsspeicher."), std::string::npos)
      << german.out;
  const auto missing = Admin({"partner", "add", "--name"}, {"LANG=de_DE.UTF-8"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("Unbekannte Option oder fehlender Wert: --name"), std::string::npos) << missing.err;
}

TEST_F(AdminTest, CommandLineMistakesThatNameOnlyTheWordAtFault) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // For the other commands the message repeats the whole word, such as "--json=yes". For init it
  // stops at the option name or shows "?", and the "\n" at the end of those expected texts proves
  // that nothing follows.
  const Case cases[] = {
      {{"catalogs", "dump"}, "Unknown option or missing value: dump"},  // one command a run
      {{"catalogs", "--json=yes"}, "Unknown option or missing value: --json=yes"},
      {{"dump", "--by-key=no"}, "Unknown option or missing value: --by-key=no"},
      {{"dump", "--version"}, "Unknown option or missing value: --version"},
      {{"catalog", "remove", "1", "2"}, "Unknown option or missing value: 2"},
      {{"catalog", "remove"}, "Unknown option or missing value: ID"},
      {{"catalog", "remove", "x1"}, "A catalog id is a positive whole number: x1"},
      {{"catalog", "list"}, "Unknown command: catalog list"},
      {{"currency", "add", "EUR", "USD"}, "Unknown option or missing value: USD"},
      // What follows "=" after an unknown option of init may be a connection string.
      {{"init", "--catalog-string=PWD=TopSecret99"}, "Unknown option or missing value: --catalog-string\n"},
      {{"init", "--force=PWD=TopSecret99"}, "Unknown option or missing value: --force\n"},
      {{"init", "PWD=TopSecret99"}, "Unknown option or missing value: ?\n"},
      {{"init", "--catalog"}, "Unknown option or missing value: --catalog\n"},
  };
  for (const auto& c : cases) {
    const auto run = Admin(c.args);
    std::string shown;
    for (const auto& arg : c.args) shown += arg + " ";
    EXPECT_EQ(run.exitCode, 2) << shown << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << run.err;
    // This is checked for each case, although only the init cases carry the password, so a new
    // case with a secret is covered without further code.
    EXPECT_EQ(run.err.find("TopSecret99"), std::string::npos) << shown << run.err;
    EXPECT_EQ(run.out, "") << shown;
  }
}

TEST_F(AdminTest, AnOptionGivenTwiceTakesTheLastValue) {
  ASSERT_EQ(Admin({"init"}).exitCode, 0);
  // The two names use different spellings and the two ids the same one, so the last value must win
  // in either form. The single row below, 8 and Second, shows that nothing was added for the first
  // values.
  const auto added = Admin({"partner", "add", "--name", "First", "--name=Second", "--buyer-id", "7", "--buyer-id", "8"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  EXPECT_EQ(Admin({"partner", "list"}).out, "ID\tNAME\tDUNS\n8\tSecond\t\n");
}

// The timeouts of a store: shown with their defaults where the store (made
// before they existed) has none, set in place without touching the
// connection strings, and a value that is no number of seconds refused.
TEST_F(AdminTest, TimeoutsAreShownAndSetInTheStore) {
  ASSERT_EQ(Admin({"init"}).exitCode, 0);
  const auto shown = Admin({"timeouts"});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out, "Statement timeout: 300 seconds (default)\nCommit timeout: 1800 seconds (default)\n");

  // Zero is a valid value and means no limit. It differs from an absent value, for which the
  // defaults are shown, as in the output above.
  const auto set = Admin({"timeouts", "--statement", "20", "--commit=0"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_NE(set.out.find("Statement timeout: 20 seconds\nCommit timeout: 0 seconds (no limit)\n"), std::string::npos)
      << set.out;
  // Only the commit timeout is given, so the 20 seconds set before must still be there afterwards.
  const auto again = Admin({"timeouts", "--commit", "900"});
  EXPECT_NE(again.out.find("Statement timeout: 20 seconds\nCommit timeout: 900 seconds\n"), std::string::npos)
      << again.out;
  // The commit timeout has been written twice by now, first 0 and then 900. A count of one line
  // shows that the entry was replaced and not appended. The text is kept to compare with the store
  // after the refused values.
  const std::string store = ReadFile(StorePath());
  EXPECT_EQ(LineCount(store, "CommitTimeoutSeconds="), 1) << store;
  EXPECT_NE(store.find("LumeraConnection_ConnectionString=sqlite:"), std::string::npos) << store;
  struct stat info {};
  // The store has been rewritten since init, so its permissions are checked again: a newly written
  // file must not end up readable by others.
  ASSERT_EQ(::stat(StorePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The values stand for the ways a number can be wrong: negative, not a number, out of range,
  // followed by a unit, and empty.
  for (const std::string bad : {"-1", "abc", "604801", "5s", ""}) {
    const auto refused = Admin({"timeouts", "--statement", bad});
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_NE(refused.err.find("Not a number of seconds"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(ReadFile(StorePath()), store) << "a refused value changed the store";

  // A store replaced by init keeps its timeouts.
  ASSERT_EQ(Admin({"init", "--force"}).exitCode, 0);
  // The values are shown without "(default)", so they come from the store. The forced init has
  // therefore carried over both numbers and not just the connection strings.
  EXPECT_EQ(Admin({"timeouts"}).out, "Statement timeout: 20 seconds\nCommit timeout: 900 seconds\n");
}

TEST_F(AdminTest, TimeoutsWithoutAStoreSayHowToMakeOne) {
  // The value is valid, so the failure is due to the absent store, and the status is 1 and not the
  // 2 of a command line mistake.
  const auto shown = Admin({"timeouts", "--statement", "20"});
  EXPECT_EQ(shown.exitCode, 1);
  EXPECT_NE(shown.err.find("Run zorvan-admin init first."), std::string::npos) << shown.err;
}

}  // namespace
}  // namespace zorvan::testsupport
