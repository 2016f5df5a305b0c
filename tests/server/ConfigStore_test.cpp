// The INI store "Dravik": where it is found, what GetSetting answers, and the
// writer's file mode and atomic replacement.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "server/ConfigStore.h"

namespace zorvan::testsupport {
namespace {

// Each test runs against a temporary folder of its own and points HOME, XDG_CONFIG_HOME and
// DRAVIK_CONFIG into it or empties them, so the lookup is steered by the environment alone. Store
// files are put there as literal text or through WriteIniStore, and settings are then read back
// through a newly made configuration object. LoadStore has to succeed before GetSetting answers
// anything. The one place the tests cannot redirect is the store under /etc, so the test that
// expects no store at all skips itself when that file exists.
class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "zorvan-config-XXXXXX";
    // mkdtemp replaces the X characters in the buffer itself, so the pattern must be a writable
    // string and holds the real folder name only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    env_.Set("HOME", folder_ + "/home");
    // An empty variable counts as unset: with both of these empty, the expected store path is the
    // one below HOME.
    env_.Set("XDG_CONFIG_HOME", "");
    env_.Set("DRAVIK_CONFIG", "");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& relative, const std::string& contents) {
    const std::filesystem::path path = folder_ + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the contents are on
    // file before the path is returned. Binary mode keeps line ends such as \r\n as the test wrote
    // them.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

  // Loads the store and reads one setting.
  std::optional<std::string> Setting(const char* section, const char* key) {
    // A new store for each call means that changes to the environment or the file between two
    // calls are seen. The load is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    auto store = server::MakeIniConfiguration();
    EXPECT_EQ(store->LoadStore("Dravik", -1), S_OK);
    return store->GetSetting(section, key);
  }

  std::string folder_;
  ScopedEnv env_;
};

// The key names are spelled out here while the tests ask through kCatalogKey and kCommonKey, so a
// changed constant makes the lookups fail.
constexpr const char* kBoth =
    "[CONNECTIONS]\n"
    "LumeraConnection_ConnectionString=sqlite:/data/lumera.db\n"
    "OskarnConnection_ConnectionString=sqlite:/data/oskarn.db\n";

TEST_F(ConfigStoreTest, NoStoreAnywhereFailsToLoad) {
  auto store = server::MakeIniConfiguration();
  if (std::filesystem::exists("/etc/dravik/Dravik.ini")) GTEST_SKIP() << "this machine has /etc/dravik/Dravik.ini";
  EXPECT_TRUE(Failed(store->LoadStore("Dravik", -1)));
  EXPECT_EQ(store->GetSetting("CONNECTIONS", server::kCatalogKey), std::nullopt);
}

TEST_F(ConfigStoreTest, OtherStoreNamesAreRefused) {
  // A readable store is in place, so only the name can be the cause of the refusal.
  env_.Set("DRAVIK_CONFIG", Write("explicit.ini", kBoth));
  auto store = server::MakeIniConfiguration();
  EXPECT_TRUE(Failed(store->LoadStore("Elsewhere", -1)));
}

// The stores are added from the weakest place to the strongest and the earlier ones stay, so each
// step shows that the new place wins over those below it. DRAVIK_CONFIG names the file itself, the
// other two variables name a folder above it.
TEST_F(ConfigStoreTest, LooksAtExplicitPathThenXdgThenHome) {
  const std::string xdgStore = "[CONNECTIONS]\nLumeraConnection_ConnectionString=xdg\n";
  const std::string homeStore = "[CONNECTIONS]\nLumeraConnection_ConnectionString=home\n";
  const std::string explicitStore = "[CONNECTIONS]\nLumeraConnection_ConnectionString=explicit\n";
  Write("home/.config/dravik/Dravik.ini", homeStore);
  EXPECT_EQ(Setting("CONNECTIONS", server::kCatalogKey), "home");

  Write("xdg/dravik/Dravik.ini", xdgStore);
  env_.Set("XDG_CONFIG_HOME", folder_ + "/xdg");
  EXPECT_EQ(Setting("CONNECTIONS", server::kCatalogKey), "xdg");

  env_.Set("DRAVIK_CONFIG", Write("explicit.ini", explicitStore));
  EXPECT_EQ(Setting("CONNECTIONS", server::kCatalogKey), "explicit");
  EXPECT_EQ(server::FindStoreFile(), folder_ + "/explicit.ini");
}

TEST_F(ConfigStoreTest, SettingsTable) {
  // The OTHER section comes first, so a lookup that ignored sections would answer "wrong section".
  // The catalog key stands twice in Connections and the first value counts. That line is split at
  // its first equals sign, which leaves "Database=a=b" whole.
  env_.Set("DRAVIK_CONFIG", Write("store.ini",
                                  "; a comment\n"
                                  "# another comment\n"
                                  "[OTHER]\n"
                                  "OskarnConnection_ConnectionString=wrong section\n"
                                  "[ Connections ]\n"
                                  "  lumeraconnection_connectionstring  =  Driver={PostgreSQL Unicode};Servername=/tmp/x;Database=a=b;PWD=p;w  \r\n"
                                  "LumeraConnection_ConnectionString=second occurrence\n"
                                  "EmptyKey=\n"
                                  "Quoted=\"  spaced  \"\n"
                                  "no equals sign here\n"));
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // Names match without regard to case; the value keeps ';' and '=' and loses the padding.
      {"CONNECTIONS", server::kCatalogKey, "Driver={PostgreSQL Unicode};Servername=/tmp/x;Database=a=b;PWD=p;w"},
      // A key missing from the section, although another section has it.
      {"CONNECTIONS", server::kCommonKey, std::nullopt},
      {"MISSING", server::kCatalogKey, std::nullopt},
      // An empty value carries no connection string.
      {"CONNECTIONS", "EmptyKey", std::nullopt},
      {"CONNECTIONS", "Quoted", "  spaced  "},
      {"OTHER", server::kCommonKey, "wrong section"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Setting(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
}

TEST_F(ConfigStoreTest, GetSettingBeforeLoadGivesNothing) {
  // The store could be found, yet nothing is answered, because GetSetting does not load it by
  // itself.
  env_.Set("DRAVIK_CONFIG", Write("store.ini", kBoth));
  auto store = server::MakeIniConfiguration();
  EXPECT_EQ(store->GetSetting("CONNECTIONS", server::kCatalogKey), std::nullopt);
}

TEST_F(ConfigStoreTest, WrittenStoreIsPrivateAndReadsBack) {
  // Neither folder exists yet, so the writer has to create both.
  const std::string path = folder_ + "/new/folder/Dravik.ini";
  std::string error;
  ASSERT_TRUE(server::WriteIniStore(path, "Driver=x;PWD=se;cret", "sqlite:/a b/oskarn.db", error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for others, since the connection strings can hold passwords.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  env_.Set("DRAVIK_CONFIG", path);
  EXPECT_EQ(Setting("CONNECTIONS", server::kCatalogKey), "Driver=x;PWD=se;cret");
  EXPECT_EQ(Setting("CONNECTIONS", server::kCommonKey), "sqlite:/a b/oskarn.db");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(ConfigStoreTest, RefusedWriteKeepsTheOldStore) {
  const std::string path = Write("Dravik.ini", kBoth);
  std::string error;
  // A line break inside a value would end its INI line early, so the write is refused, and the old
  // file must still answer afterwards.
  EXPECT_FALSE(server::WriteIniStore(path, "one\nline break", "x", error));
  EXPECT_FALSE(error.empty());
  env_.Set("DRAVIK_CONFIG", path);
  EXPECT_EQ(Setting("CONNECTIONS", server::kCatalogKey), "sqlite:/data/lumera.db");
}

// None of these files exists, so the path comes from the variables alone, in the same order of
// precedence as the lookup.
TEST_F(ConfigStoreTest, DefaultStorePathFollowsTheEnvironment) {
  EXPECT_EQ(server::DefaultStorePath(), folder_ + "/home/.config/dravik/Dravik.ini");
  env_.Set("XDG_CONFIG_HOME", folder_ + "/xdg");
  EXPECT_EQ(server::DefaultStorePath(), folder_ + "/xdg/dravik/Dravik.ini");
  env_.Set("DRAVIK_CONFIG", folder_ + "/explicit.ini");
  EXPECT_EQ(server::DefaultStorePath(), folder_ + "/explicit.ini");
}

}  // namespace
}  // namespace zorvan::testsupport
