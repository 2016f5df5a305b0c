// A connection string's password never reaches the log, an error text,
// standard output or error, or a dump, however the connection fails.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "server/ConfigStore.h"
#include "support/Backends.h"

namespace zorvan::reliability {
namespace {

constexpr const char* kPassword = "Pa55-w0rd-XYZZY-9137";

struct FailingConnection {
  const char* name;
  // The catalog connection string; "@" stands for the password.
  std::string connectionString;
  bool needsServer = false;  // the string names the PG* test server
};

std::string WithPassword(std::string text) {
  const auto at = text.find('@');
  if (at != std::string::npos) text.replace(at, 1, kPassword);
  return text;
}

std::vector<FailingConnection> Cases() {
  std::vector<FailingConnection> cases = {
      {"NoServerOnThePort",
       "Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=1;Database=lumera;Username=zorvan;Password=@;"},
      // A socket folder that is not there: fails without any name look-up.
      {"NoSocketFolder",
       "Driver={PostgreSQL Unicode};Servername=/nonexistent/zorvan-socket;Port=5432;Database=lumera;Username=zorvan;"
       "PWD=@;"},
      {"UnknownDriver", "Driver={No Such Driver};Server=localhost;UID=zorvan;PWD=@;"},
      {"UnknownDataSource", "DSN=no_such_dsn;UID=zorvan;PWD={@};"},
      {"PasswordInBracesWithSeparators",
       "Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=1;Username=zorvan;Password={@;x=y};"},
      {"MalformedString", "Driver={PostgreSQL Unicode;Password=@"},
  };
  // The real server of the PG* environment refuses the wrong password.
  cases.push_back({"WrongPasswordOnARealServer", "", true});
  return cases;
}

class Secrets : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Secrets, APasswordOfAFailingConnectionIsNeverShown) {
  FailingConnection failing = Cases()[GetParam()];
  if (failing.needsServer) {
    ZORVAN_SKIP_UNLESS_POSTGRES();
    const char* database = std::getenv("PGDATABASE");
    std::string text = testsupport::PostgresConnectionString(database != nullptr ? database : "postgres");
    const auto password = text.find("Password=");
    if (password != std::string::npos) text.erase(password);
    failing.connectionString = text + "Password=@;";
  }
  ScratchFolder folder;
  // The common database is a real one; the catalog connection fails. Then
  // the other way round.
  testsupport::TestServer server(testsupport::TestBackend::Sqlite);
  const std::string document = server.WriteFile("catalog.xml", GenerateCatalog(CatalogShape{}));
  for (const bool catalogFails : {true, false}) {
    SCOPED_TRACE(catalogFails ? "catalog connection fails" : "common connection fails");
    const std::string config = folder.File(catalogFails ? "catalog-fails.ini" : "common-fails.ini");
    std::string error;
    const std::string bad = WithPassword(failing.connectionString);
    ASSERT_TRUE(server::WriteIniStore(config, catalogFails ? bad : server.CatalogConnectionString(),
                                      catalogFails ? server.CommonConnectionString() : bad, error))
        << error;
    const std::string logPath = folder.File("run.log");
    const auto env = ZorvanEnvironment(config);
    const auto run = testsupport::RunProgram(ZorvanBinary(), {"/f", document, "/l", logPath, "/lo", "3"}, env);
    const std::string log = LogText(ReadFileBytes(logPath));
    EXPECT_EQ(run.exitCode, 1) << log << run.err;
    EXPECT_TRUE(Contains(log, "[ERROR]")) << "the failure is logged: " << log;
    for (const std::string& shown : {log, run.out, run.err}) EXPECT_FALSE(Contains(shown, kPassword)) << shown;

    for (const std::vector<std::string>& admin :
         {std::vector<std::string>{"dump"}, std::vector<std::string>{"catalogs"}}) {
      const auto adminRun =
          testsupport::RunProgram(std::string(ZORVAN_BINARY_DIR) + "/zorvan-admin", admin, env);
      EXPECT_FALSE(Contains(adminRun.out + adminRun.err, kPassword)) << adminRun.out << adminRun.err;
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::size_t>& info) { return Cases()[info.param].name; }

INSTANTIATE_TEST_SUITE_P(FailingConnections, Secrets, ::testing::Range<std::size_t>(0, Cases().size()), CaseName);

}  // namespace
}  // namespace zorvan::reliability
