// The INI store as the catalog database uses it: a run's connections come
// from Dravik.ini, the widths read through them equal the DDL's, and a
// missing store or key gives the messages of the configuration checks.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "base/UploadLog.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "server/ConfigStore.h"
#include "server/schema/Tables.h"
#include "support/ScratchFolder.h"
#include "support/ServerFixture.h"

namespace zorvan::testsupport {
namespace {

// Bundles a message table with an upload log opened on the given path, so that a test can run the
// database code and afterwards read what it logged.
struct RunLog {
  explicit RunLog(const std::string& path) : messages(Language::English), log(messages) {
    log.Open(path, false, 2);
  }
  // Must stay declared before the log: members are initialised in declaration order, and the log
  // is constructed from this table.
  MessageTable messages;
  UploadLog log;
};

// The configuration is made when the returned function is called, not here. DRAVIK_CONFIG
// therefore has to be set before the database asks for its configuration, as both tests do.
db::ConfigurationFactory IniStore() {
  return [] { return server::MakeIniConfiguration(); };
}

class StoreWithDatabaseTest : public BackendTest {};

TEST_P(StoreWithDatabaseTest, WidthsReadThroughTheStoreEqualTheDdl) {
  TestServer server(GetParam());
  ScopedEnv env;
  env.Set("DRAVIK_CONFIG", server.ConfigPath());
  RunLog run(server.LogPath());
  db::ColumnSizes sizes;
  {
    // The inner block ends the database before the results are compared; the sizes are declared
    // outside it so that they outlive the connections.
    db::CatalogDatabase database(run.log, IniStore());
    ASSERT_EQ(database.Open(), S_OK) << ReadFile(server.LogPath());
    sizes = db::ReadColumnSizes(database, run.log);
    // Only widths were read, so there is nothing to commit.
    database.Rollback();
  }
  std::map<std::string, int> expected;
  for (const auto& table : server::AllTables()) {
    if (table.name == "ICON" || table.name == "PROPERTYENUM") continue;  // not among the tables a run reads
    for (const auto& column : table.columns) {
      if (column.type == server::ColumnType::Text) expected[table.name + "." + column.name] = column.width;
    }
  }
  EXPECT_EQ(sizes.Entries(), expected) << ReadFile(server.LogPath());
}

TEST(StoreMessages, MissingStoreSectionOrKey) {
  // mkdtemp replaces the six X characters in place, so the string has to be modifiable and
  // afterwards holds the real folder name.
  std::string folder = ::testing::TempDir() + "zorvan-store-msg-XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  // A store installed on the machine could be picked up in the case that expects none, and the
  // outcome would then depend on the machine.
  if (std::filesystem::exists("/etc/dravik/Dravik.ini")) GTEST_SKIP() << "this machine has /etc/dravik/Dravik.ini";
  struct Case {
    const char* what;
    const char* store;  // nullptr: no store file at all
    const char* message;
    // Text that must not be logged. It shows that reading stops at the first problem: with both
    // keys missing only the Oskarn message appears, and with the Lumera key missing the Oskarn one
    // does not.
    const char* absent;
  };
  const Case cases[] = {
      {"no store", nullptr, "Loading Dravik config store failed.", "DSN"},
      {"no section", "[OTHER]\nOskarnConnection_ConnectionString=sqlite:/x\n", "Error reading Oskarn DSN.", "Lumera DSN"},
      {"both keys missing", "[CONNECTIONS]\n", "Error reading Oskarn DSN.", "Lumera DSN"},
      {"empty common key", "[CONNECTIONS]\nOskarnConnection_ConnectionString=\nLumeraConnection_ConnectionString=sqlite:/x\n",
       "Error reading Oskarn DSN.", "Lumera DSN"},
      {"catalog key missing", "[CONNECTIONS]\nOskarnConnection_ConnectionString=sqlite:/x\n", "Error reading Lumera DSN.",
       "Oskarn DSN"},
  };
  int n = 0;
  for (const auto& c : cases) {
    ScopedEnv env;
    const std::string store = folder + "/store" + std::to_string(n) + ".ini";
    const std::string logPath = folder + "/log" + std::to_string(n++) + ".log";
    // HOME points to a folder that was never created and XDG_CONFIG_HOME is emptied, so a store
    // belonging to the user who runs the tests does not get in.
    env.Set("HOME", folder + "/home");
    env.Set("XDG_CONFIG_HOME", "");
    env.Set("DRAVIK_CONFIG", c.store != nullptr ? store : "");
    if (c.store != nullptr) std::ofstream(store) << c.store;
    {
      // The block destroys the database first and then the log it writes to, both before the log
      // file is read below.
      RunLog run(logPath);
      db::CatalogDatabase database(run.log, IniStore());
      EXPECT_TRUE(Failed(database.Open())) << c.what;
    }
    const std::string log = ReadFile(logPath);
    EXPECT_NE(log.find(c.message), std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(log.find(c.absent), std::string::npos) << c.what << "\n" << log;
  }
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreWithDatabaseTest, AllBackends(), BackendParamName);

}  // namespace
}  // namespace zorvan::testsupport
