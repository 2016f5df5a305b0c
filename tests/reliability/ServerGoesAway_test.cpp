// The PostgreSQL server stopped in the middle of an upload: the run ends with
// a clear error in the log and on standard error, exit status 1, nothing
// committed; once the server is back the next upload commits. The test runs
// a PostgreSQL cluster of its own (initdb in a scratch folder), never the
// shared test server.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "db/Connection.h"
#include "server/ConfigStore.h"
#include "server/Currencies.h"
#include "server/Dump.h"
#include "server/Partners.h"
#include "server/Schema.h"

namespace zorvan::reliability {
namespace {

// Looks through the folders under /usr/lib/postgresql and keeps the bin path that is greatest as
// text among those holding an initdb, so .../16/bin wins over .../15/bin. With the error code
// passed in, a missing folder gives an empty loop rather than an exception, and the result is then
// an empty string.
std::string ServerBinaries() {
  std::error_code error;
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string bin = entry.path().string() + "/bin";
    if (std::filesystem::exists(bin + "/initdb") && bin > best) best = bin;
  }
  return best;
}

// A PostgreSQL cluster in a scratch folder, on a Unix socket there, with a
// password; as root it runs as the postgres user.
class OwnCluster {
 public:
  // Sets the cluster up step by step. An early return leaves ready_ false, which the test turns
  // into a skip.
  OwnCluster() : bin_(ServerBinaries()) {
    if (bin_.empty()) return;
    std::filesystem::create_directories(folder_.Path() + "/socket");
    asOwner_ = ::geteuid() == 0;
    // The postgres user must own the folder before initdb runs, since initdb creates the data
    // folder inside it.
    if (asOwner_ && RunProgramAsOwner({"/bin/chown", "-R", "postgres:postgres", folder_.Path()}) != 0) return;
    std::random_device random;
    password_ = "pw" + std::to_string(random()) + std::to_string(random());
    folder_.Write("pwfile", password_ + "\n");
    // The password file is written after the recursive chown, so it needs one of its own for
    // initdb to read it as postgres.
    if (asOwner_) RunProgramAsOwner({"/bin/chown", "postgres:postgres", folder_.File("pwfile")});
    user_ = asOwner_ ? "postgres" : "zorvan";
    // Gives a port from 20000 to 39999: a draw of 45001 leaves 5001 and so 25001. The server does
    // not listen on TCP, so the number only tells its socket file apart.
    port_ = 20000 + static_cast<int>(random() % 20000);
    const int init = RunAsServerOwner({bin_ + "/initdb", "-D", Data(), "-U", user_, "--pwfile=" + folder_.File("pwfile"),
                                       "--auth=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8"});
    // The server is started only when initdb succeeded.
    ready_ = init == 0 && Start();
  }
  // This body runs before folder_ is destroyed, so the server is stopped before its data folder is
  // removed. The exit code is ignored, because the cluster may never have started.
  ~OwnCluster() {
    if (!bin_.empty()) RunAsServerOwner({bin_ + "/pg_ctl", "-D", Data(), "-m", "immediate", "stop"});
  }

  bool Ready() const { return ready_; }
  // With -w, pg_ctl returns once the server accepts connections, so callers may connect right
  // after true. pg_ctl hands the -o text to a shell, which turns the quoted '' into an empty
  // listen_addresses: socket only.
  bool Start() {
    return RunAsServerOwner({bin_ + "/pg_ctl", "-D", Data(), "-l", folder_.File("server.log"), "-w", "-o",
                             "-k " + folder_.Path() + "/socket -c listen_addresses='' -p " + std::to_string(port_) +
                                 " -c fsync=off",
                             "start"}) == 0;
  }
  // "fast": the server ends every session and stops, as at a shutdown.
  bool Stop() { return RunAsServerOwner({bin_ + "/pg_ctl", "-D", Data(), "-m", "fast", "-w", "stop"}) == 0; }

  std::string ConnectionString(const std::string& database) const {
    // A server name beginning with a slash is taken as a socket folder, and the port then selects
    // the socket file in it.
    return "Driver={PostgreSQL Unicode};Servername=" + folder_.Path() + "/socket;Port=" + std::to_string(port_) +
           ";Database=" + database + ";Username=" + user_ + ";Password=" + password_ + ";";
  }
  const std::string& Password() const { return password_; }
  std::string File(const std::string& name) const { return folder_.File(name); }

 private:
  std::string Data() const { return folder_.Path() + "/data"; }
  // Runs the command as the test's own user, without switching; the constructor calls it only as
  // root, for chown. The first element is the program, so args must not be empty.
  int RunProgramAsOwner(const std::vector<std::string>& args) {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    return testsupport::RunProgram(args.front(), rest).exitCode;
  }
  // PostgreSQL's server programs refuse to run as root. As root, {initdb, -D, x} therefore becomes
  // runuser with -u postgres -- initdb -D x, where -- keeps -D from being read as an option of
  // runuser. Otherwise the first element is the program and is dropped from the arguments.
  int RunAsServerOwner(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    if (asOwner_) all.insert(all.begin(), {"-u", "postgres", "--"});
    const std::string program = asOwner_ ? "/usr/sbin/runuser" : all.front();
    if (!asOwner_) all.erase(all.begin());
    const auto run = testsupport::RunProgram(program, all);
    // Callers see only the exit code, so the reason for a failure is printed here.
    if (run.exitCode != 0) std::fprintf(stderr, "%s\n%s\n", run.out.c_str(), run.err.c_str());
    return run.exitCode;
  }

  std::string bin_;
  ScratchFolder folder_;
  bool asOwner_ = false;
  std::string user_;
  std::string password_;
  int port_ = 0;
  bool ready_ = false;
};

TEST(ServerGoesAway, PostgresStoppedMidRunRollsBackAndTheNextRunCommits) {
  OwnCluster cluster;
  if (!cluster.Ready()) GTEST_SKIP() << "no PostgreSQL cluster of the test's own could be started";
  {
    auto maintenance = db::OpenConnection(cluster.ConnectionString("postgres"));
    maintenance->Execute("CREATE DATABASE lumera ENCODING 'UTF8' TEMPLATE template0");
    maintenance->Execute("CREATE DATABASE oskarn ENCODING 'UTF8' TEMPLATE template0");
  }
  {
    auto catalog = db::OpenConnection(cluster.ConnectionString("lumera"));
    server::CreateSchema(*catalog, server::DatabasePart::Catalog);
    auto common = db::OpenConnection(cluster.ConnectionString("oskarn"));
    server::CreateSchema(*common, server::DatabasePart::Common);
    server::SeedCurrencies(*common);
    server::AddPartner(*common, kSupplierName, kSupplierDuns, std::nullopt);
  }
  const std::string config = cluster.File("Dravik.ini");
  std::string error;
  ASSERT_TRUE(server::WriteIniStore(config, cluster.ConnectionString("lumera"), cluster.ConnectionString("oskarn"), error))
      << error;
  // Opens new connections at each call, because sessions from before the stop do not survive it.
  auto dump = [&] {
    auto catalog = db::OpenConnection(cluster.ConnectionString("lumera"));
    auto common = db::OpenConnection(cluster.ConnectionString("oskarn"));
    return server::DumpDatabases(*catalog, *common, true);
  };
  const std::string before = dump();

  CatalogShape shape;
  shape.catalogId = "AWAY-1";
  shape.groups = 20;
  shape.articles = 3000;
  ScratchFolder files;
  const std::string document = files.Write("catalog.xml", GenerateCatalog(shape));
  const std::string logPath = files.File("away.log");
  // Declared after the cluster and the scratch folder, so it is destroyed first: a run still alive
  // is killed before they go.
  BackgroundRun run(ZorvanBinary(), {"/f", document, "/l", logPath, "/lo", "1"}, ZorvanEnvironment(config), logPath);
  // Each of the 3000 articles logs one cut line, so 300 of them mean the upload is well under way
  // with most articles still to come.
  ASSERT_TRUE(run.WaitForLog([](const std::string& log) { return CountOf(log, kArticleCutLine) >= 300; }))
      << run.Log();
  ASSERT_TRUE(cluster.Stop());
  const Ending ending = run.Wait(std::chrono::seconds(120));
  ASSERT_FALSE(ending.timedOut) << "the run hung after the server went away";

  // Shows at most the last 3000 bytes: a log of 10000 starts at 7000, a shorter one at 0, as the
  // unsigned subtraction would otherwise wrap.
  EXPECT_EQ(ending.exitCode, 1) << ending.log.substr(ending.log.size() > 3000 ? ending.log.size() - 3000 : 0);
  EXPECT_TRUE(Contains(ending.out, "; rolled back; ")) << ending.out;
  EXPECT_FALSE(Contains(ending.log, "Catalog commit successful."));
  // The reason is there for the unattended user: in the log and on standard error.
  const std::string tail = ending.log.substr(ending.log.size() > 3000 ? ending.log.size() - 3000 : 0);
  EXPECT_TRUE(Contains(ending.log, "[ERROR] : Database failure, the run is rolled back")) << tail;
  EXPECT_TRUE(Contains(ending.err, "Database failure, the run is rolled back")) << ending.err;
  for (const std::string& shown : {ending.log, ending.out, ending.err})
    EXPECT_FALSE(Contains(shown, cluster.Password())) << "the password is shown";

  // Data folder, port and password are unchanged, so the same configuration file reaches the
  // restarted server.
  ASSERT_TRUE(cluster.Start());
  // Must come before the second upload, which adds rows of its own.
  EXPECT_EQ(DumpDifference(before, dump()), "") << "the stopped run left rows behind";
  const std::string againLog = files.File("again.log");
  const auto again = testsupport::RunProgram(ZorvanBinary(), {"/f", document, "/l", againLog}, ZorvanEnvironment(config));
  EXPECT_EQ(again.exitCode, 0) << LogText(ReadFileBytes(againLog)) << again.err;
  EXPECT_TRUE(Contains(again.out, "articles inserted 3000,")) << again.out;
}

}  // namespace
}  // namespace zorvan::reliability
