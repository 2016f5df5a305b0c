#pragma once
// The run's two connections: the catalog database (written, inside the run's
// one transaction) and the common database (read only).
#include <memory>
#include <string>

#include "base/Result.h"
#include "db/Configuration.h"
#include "db/Connection.h"

namespace zorvan {
class UploadLog;
}

namespace zorvan::db {

inline constexpr int kCatalogConnection = 1;
inline constexpr int kCommonConnection = 2;

// How the run's connections work, read once from the environment by the
// program object: ZORVAN_NO_OPTIMIZE=1 turns off the batching and caching of
// the connections and the parse on a thread of its own (for the tests that
// compare both ways); ZORVAN_STATS_FILE names a file that receives the
// connections' counters at the end of the run.
struct DatabaseOptions {
  bool optimize = true;
  // The catalog connection runs the transaction optimistically where the
  // server would abort it on a refused statement (OpenOptions::optimistic);
  // the upload driver turns this off to redo a spoiled run.
  bool optimistic = true;
  std::string statsFile;

  static DatabaseOptions FromEnvironment();
};

class CatalogDatabase {
 public:
  CatalogDatabase(UploadLog& log, ConfigurationFactory configuration);
  ~CatalogDatabase();
  CatalogDatabase(const CatalogDatabase&) = delete;
  CatalogDatabase& operator=(const CatalogDatabase&) = delete;

  // Reads both connection strings; connects nothing yet.
  Result Open();
  // Applies to the connections opened after the call.
  void SetOptions(DatabaseOptions options);
  // 1 catalog, 2 common; opened on first use (the catalog connection then
  // starts the run's transaction). nullptr when it cannot be opened.
  Connection* GetConnection(int which);
  // The driver's text of the last failed attempt to open connection 1 or 2
  // (never the connection string); empty when none failed.
  const std::string& ConnectFailure(int which) const;
  // Never raise, but for a lost connection (ConnectionLost, which ends the
  // run); the outcome is in the log. A commit whose answer was lost with the
  // connection is asked after on a new connection where the dialect can
  // tell: committed after all, it succeeds; known not committed, the loss is
  // raised as one before the commit.
  Result Commit();
  Result Rollback();
  // Whether a Commit reached the database: Commit returns success either
  // way and leaves its outcome in the log; the exit status needs to know.
  bool CommitSucceeded() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The two run-wide connection slots, filled by the upload driver.
struct ConnectionSlots {
  Connection* catalog = nullptr;
  Connection* common = nullptr;
};

}  // namespace zorvan::db
