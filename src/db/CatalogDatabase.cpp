#include "db/CatalogDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <string_view>
#include <utility>
#include <vector>

#include "base/UploadLog.h"
#include "db/ConnectionLost.h"
#include "db/PqConnectionString.h"
#include "db/PqLibrary.h"
#include "db/SqlLayer.h"
#include "db/TimeoutSettings.h"

namespace zorvan::db {

namespace {

constexpr std::string_view kStoreName = "Dravik";
constexpr int kStoreFlags = -1;
constexpr std::string_view kSection = "CONNECTIONS";
constexpr std::string_view kCatalogKey = "LumeraConnection_ConnectionString";
constexpr std::string_view kCommonKey = "OskarnConnection_ConnectionString";

constexpr int kMsgConfigurationUnavailable = 108;
constexpr int kMsgStoreNotLoaded = 109;
constexpr int kMsgCommonStringMissing = 110;
constexpr int kMsgCatalogStringMissing = 111;
constexpr int kMsgCatalogConnectFailed = 113;
constexpr int kMsgCommonConnectFailed = 114;
constexpr int kMsgCommitSucceeded = 115;
constexpr int kMsgCommitNotOpen = 116;
constexpr int kMsgCommitFailed = 117;
constexpr int kMsgRollbackSucceeded = 118;
constexpr int kMsgRollbackFailed = 119;
constexpr int kMsgRollbackNotOpen = 120;
constexpr int kMsgDatabaseReported = 245;
constexpr int kMsgTransactionNotStarted = 246;
constexpr int kMsgCommitConfirmedAfterLoss = 521;
constexpr int kMsgBadTimeoutSetting = 643;
constexpr int kMsgLibpqUnavailable = 770;

}  // namespace

struct CatalogDatabase::Impl {
  UploadLog& log;
  ConfigurationFactory configuration;
  std::string catalogConnectionString;
  std::string commonConnectionString;
  bool opened = false;  // Open succeeded: both strings are there
  bool committed = false;  // the last Commit reached the database
  std::unique_ptr<Connection> catalogConnection;
  std::unique_ptr<Connection> commonConnection;
  // The common connection being opened on a thread of its own while the
  // catalog connection is opened: a server's session start (the process,
  // the password exchange) is paid once instead of twice in a row.
  std::future<std::unique_ptr<Connection>> commonOpening;
  std::string catalogConnectFailure;
  std::string commonConnectFailure;
  DatabaseOptions options;
  StatementTimeouts timeouts;  // the store's

  Impl(UploadLog& l, ConfigurationFactory f) : log(l), configuration(std::move(f)) {}

  OpenOptions OptionsFor(bool catalog) const {
    OpenOptions open;
    open.optimize = options.optimize;
    open.optimistic = catalog && options.optimistic;
    open.timeouts = timeouts;
    return open;
  }

  // Asked of an SQLite string, libpq's reading of it would load libpq.
  static bool IsLibpq(const std::string& connectionString) {
    return !IsSqliteConnectionString(connectionString) && IsLibpqConnectionString(connectionString);
  }

  // Starts opening the common connection beside the catalog's, where both
  // are libpq's and the common one is not open or opening yet. An ODBC
  // connection's socket is found by what the process holds before and
  // after its connect (ConnectionSocket.h), which a connect beside it would
  // confuse; an SQLite file opens at once. The outcome, a failure included,
  // is taken and logged when the common connection is asked for, as if it
  // were opened then.
  void StartOpeningCommon() {
    if (commonConnection || commonOpening.valid() || !commonConnectFailure.empty() ||
        !IsLibpq(catalogConnectionString) || !IsLibpq(commonConnectionString))
      return;
    commonOpening = std::async(std::launch::async, [connectionString = commonConnectionString,
                                                    open = OptionsFor(false)] {
      return OpenConnection(connectionString, open);
    });
  }

  // The driver's text of a failure; it never holds the connection string.
  void LogDetail(int level, const std::exception& error) { log.WriteMessage(level, kMsgDatabaseReported, error.what()); }

  // Whether the transaction of that number committed, asked on a connection
  // of its own: "committed", "aborted", or empty where it cannot be told.
  // A session given up for want of an answer to the commit is ended first
  // (where the dialect can), so that a server that is only slow rolls the
  // transaction back instead of committing it after the run has ended.
  std::string CommitOutcome(const SqlDialect& dialect, const ConnectionLost& lost) const {
    const std::int64_t transaction = lost.transaction();
    if (transaction == 0 || dialect.TransactionOutcome().empty()) return "";
    try {
      OpenOptions plain;
      plain.optimize = false;
      plain.timeouts = timeouts;
      const std::unique_ptr<Connection> asked = OpenConnection(catalogConnectionString, plain);
      if (lost.TimedOut() && lost.noAnswer().session != 0 && !dialect.EndSession().empty()) {
        try {
          asked->Query(dialect.EndSession(), {lost.noAnswer().session}, 1);
        } catch (const DbError&) {
          // Not allowed to end it: the outcome is asked all the same.
        }
      }
      const ResultSet answer = asked->Query(dialect.TransactionOutcome(), {transaction}, 1);
      if (answer.rows.empty() || answer.rows.front().empty()) return "";
      const std::string outcome = AsText(answer.rows.front().front());
      return outcome == "committed" || outcome == "aborted" ? outcome : "";
    } catch (const std::exception&) {
      return "";
    } catch (const ConnectionLost&) {
      return "";
    }
  }

  // Ends the run's transaction with the dialect's statement; raises nothing
  // but a lost connection (ConnectionLost), which ends the run.
  Result EndTransaction(bool commit) {
    Connection* connection = catalogConnection.get();
    if (!connection || !connection->IsOpen()) {
      log.WriteMessage(kWarning, commit ? kMsgCommitNotOpen : kMsgRollbackNotOpen);
      return E_FAIL;
    }
    try {
      const SqlDialect& dialect = connection->Dialect();
      ExecuteStatement(connection, commit ? dialect.CommitTransaction() : dialect.RollbackTransaction());
      if (commit) committed = true;
      log.WriteMessage(kDetail, commit ? kMsgCommitSucceeded : kMsgRollbackSucceeded);
    } catch (const ConnectionLost& lost) {
      if (!lost.commitSent()) throw;
      // The answer to the commit was lost with the connection: the server,
      // asked on a new one, tells whether the transaction committed.
      const std::string outcome = CommitOutcome(connection->Dialect(), lost);
      if (outcome == "committed") {
        committed = true;
        log.WriteMessage(kWarning, kMsgCommitConfirmedAfterLoss);
        log.WriteMessage(kDetail, kMsgCommitSucceeded);
        return S_OK;
      }
      if (outcome == "aborted") throw ConnectionLost(lost.cause(), false, 0, lost.noAnswer());
      throw;
    } catch (const std::exception& error) {
      log.WriteMessage(kError, commit ? kMsgCommitFailed : kMsgRollbackFailed);
      LogDetail(kError, error);
    }
    return S_OK;
  }
};

CatalogDatabase::CatalogDatabase(UploadLog& log, ConfigurationFactory configuration)
    : impl_(std::make_unique<Impl>(log, std::move(configuration))) {}

namespace {

void WriteStats(std::FILE* file, std::string_view name, const Connection* connection) {
  if (!connection) return;
  const ConnectionStats& stats = connection->Stats();
  std::fprintf(file, "%.*s.statements=%llu\n%.*s.round_trips=%llu\n%.*s.prepares=%llu\n",
               static_cast<int>(name.size()), name.data(), static_cast<unsigned long long>(stats.statements),
               static_cast<int>(name.size()), name.data(), static_cast<unsigned long long>(stats.roundTrips),
               static_cast<int>(name.size()), name.data(), static_cast<unsigned long long>(stats.prepares));
  std::fprintf(file, "%.*s.copies=%llu\n", static_cast<int>(name.size()), name.data(),
               static_cast<unsigned long long>(stats.copies));
}

}  // namespace

DatabaseOptions DatabaseOptions::FromEnvironment() {
  DatabaseOptions options;
  const char* noOptimize = std::getenv("ZORVAN_NO_OPTIMIZE");
  options.optimize = !(noOptimize && std::string_view(noOptimize) == "1");
  const char* statsFile = std::getenv("ZORVAN_STATS_FILE");
  if (statsFile) options.statsFile = statsFile;
  return options;
}

void CatalogDatabase::SetOptions(DatabaseOptions options) { impl_->options = std::move(options); }

CatalogDatabase::~CatalogDatabase() {
  // The counters are for the benchmark: a file it cannot write is no failure
  // of the run.
  if (!impl_->options.statsFile.empty()) {
    if (std::FILE* file = std::fopen(impl_->options.statsFile.c_str(), "w")) {
      WriteStats(file, "catalog", impl_->catalogConnection.get());
      WriteStats(file, "common", impl_->commonConnection.get());
      std::fclose(file);
    }
  }
  // Closing ends nothing explicitly: the upload driver has committed or
  // rolled back; a transaction still open is rolled back by the server.
  if (impl_->catalogConnection) impl_->catalogConnection->Close();
  if (impl_->commonConnection) impl_->commonConnection->Close();
}

Result CatalogDatabase::Open() {
  Impl& d = *impl_;
  d.opened = false;
  std::unique_ptr<Configuration> configuration;
  try {
    if (d.configuration) configuration = d.configuration();
  } catch (const std::exception&) {
    configuration.reset();
  }
  if (!configuration) {
    d.log.WriteMessage(kError, kMsgConfigurationUnavailable);
    return E_NOINTERFACE;
  }
  Result loaded = configuration->LoadStore(kStoreName, kStoreFlags);
  if (Failed(loaded)) {
    d.log.WriteMessage(kError, kMsgStoreNotLoaded);
    return loaded;
  }
  std::optional<std::string> common = configuration->GetSetting(kSection, kCommonKey);
  if (!common) {
    d.log.WriteMessage(kError, kMsgCommonStringMissing);
    return E_FAIL;
  }
  std::optional<std::string> catalog = configuration->GetSetting(kSection, kCatalogKey);
  if (!catalog) {
    d.log.WriteMessage(kError, kMsgCatalogStringMissing);
    return E_FAIL;
  }
  std::vector<BadTimeoutSetting> bad;
  d.timeouts = ReadTimeouts(*configuration, bad);
  for (const BadTimeoutSetting& setting : bad)
    d.log.WriteMessage(kWarning, kMsgBadTimeoutSetting, std::string(setting.key), setting.value,
                       static_cast<long>((std::string_view(setting.key) == kCommitTimeoutKey ? d.timeouts.commit
                                                                                             : d.timeouts.statement)
                                             .count()));
  d.commonConnectionString = std::move(*common);
  d.catalogConnectionString = std::move(*catalog);
  // The connection objects of the original client had to be created here;
  // a backend connection is made when it is first used.
  d.opened = true;
  return S_OK;
}

Connection* CatalogDatabase::GetConnection(int which) {
  Impl& d = *impl_;
  if (which != kCatalogConnection && which != kCommonConnection) return nullptr;
  if (!d.opened) return nullptr;
  bool catalog = which == kCatalogConnection;
  std::unique_ptr<Connection>& slot = catalog ? d.catalogConnection : d.commonConnection;
  if (slot && slot->IsOpen()) return slot.get();
  slot.reset();
  const std::string& connectionString = catalog ? d.catalogConnectionString : d.commonConnectionString;
  std::unique_ptr<Connection> connection;
  if (catalog) d.StartOpeningCommon();
  try {
    if (!catalog && d.commonOpening.valid())
      connection = d.commonOpening.get();
    else
      connection = OpenConnection(connectionString, d.OptionsFor(catalog));
  } catch (const std::exception& error) {
    d.log.WriteMessage(kError, catalog ? kMsgCatalogConnectFailed : kMsgCommonConnectFailed);
    if (const auto* missing = dynamic_cast<const pq::LibpqUnavailable*>(&error))
      d.log.WriteMessage(kError, kMsgLibpqUnavailable, std::string(pq::kLibpqFile), missing->reason());
    else
      d.LogDetail(kError, error);
    (catalog ? d.catalogConnectFailure : d.commonConnectFailure) = error.what();
    return nullptr;
  }
  if (catalog) {
    // Every write of the run goes into this one transaction. Without it the
    // writes would be committed one by one, so a connection whose transaction
    // could not be started is not kept.
    try {
      ExecuteStatement(connection.get(), connection->Dialect().BeginTransaction());
    } catch (const std::exception& error) {
      d.log.WriteMessage(kError, kMsgTransactionNotStarted, error.what());
      connection->Close();
      throw;
    }
  }
  slot = std::move(connection);
  return slot.get();
}

const std::string& CatalogDatabase::ConnectFailure(int which) const {
  return which == kCatalogConnection ? impl_->catalogConnectFailure : impl_->commonConnectFailure;
}

Result CatalogDatabase::Commit() { return impl_->EndTransaction(true); }

Result CatalogDatabase::Rollback() { return impl_->EndTransaction(false); }

bool CatalogDatabase::CommitSucceeded() const { return impl_->committed; }

}  // namespace zorvan::db
