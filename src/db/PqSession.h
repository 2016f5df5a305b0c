#pragma once
// One libpq session's statements: each text prepared once (per types of its
// values) under a name of its own, run with bound values, and, where the
// caller asks for it, guarded by a savepoint, so that a refused statement is
// rolled back alone and the transaction goes on. The savepoint, the prepare,
// the statement and the release go out in one pipeline: one round trip.
#include "db/PqLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/Connection.h"
#include "db/PqHandle.h"
#include "db/StatementTextHash.h"
#include "db/StatementWatch.h"

namespace zorvan::db::pq {

class PqSession {
 public:
  PqSession(ConnectionHandle connection, const StatementTimeouts& timeouts);
  PqSession(const PqSession&) = delete;
  PqSession& operator=(const PqSession&) = delete;

  bool IsOpen() const { return static_cast<bool>(connection_); }
  // Ends the session; the server rolls back a transaction still open.
  void Close();
  PGconn* Raw() const { return connection_.get(); }

  // Runs the statement ('?' placeholders) with the values; fills `result`
  // when given, with at most `maxRows` rows when maxRows > 0, and answers
  // the rows changed. `guarded`: inside a transaction, a refusal rolls back
  // this statement alone. Raises DbError.
  std::int64_t Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result, bool guarded,
                   StatementWatch::Kind kind = StatementWatch::Kind::Statement);
  // Runs a text of fixed statements without values (BEGIN, COMMIT, ...).
  void RunPlain(const char* sql, StatementWatch::Kind kind = StatementWatch::Kind::Statement);

  // Whether libpq has found the way to the server broken.
  bool Broken() const { return !connection_ || Libpq().PQstatus(connection_.get()) == CONNECTION_BAD; }
  StatementWatch& Watch() { return watch_; }
  // The server's number of the session (pg_backend_pid).
  std::int64_t SessionNumber() const { return session_; }
  ConnectionStats& Stats() { return stats_; }
  const ConnectionStats& Stats() const { return stats_; }

 private:
  struct Statement {
    std::string name;  // empty: not prepared on the server yet
    std::string text;  // with numbered placeholders
    std::size_t parameters = 0;
  };
  Statement& Find(std::string_view sql, const std::string& signature);
  // Reads the pipeline's results up to its sync point; answers the first
  // failure, and the statement's own result in `answer`.
  // `prepared` is set when the prepare at `preparedAt` went through.
  ResultHandle Collect(int commands, int statementAt, int preparedAt, ResultHandle& answer, bool& prepared);

  ConnectionHandle connection_;
  std::int64_t session_ = 0;
  ConnectionStats stats_;
  std::uint64_t named_ = 0;  // names given to prepared statements
  // Text and types of its values -> the statement prepared for them.
  std::unordered_map<std::string, Statement, StatementTextHash, std::equal_to<>> statements_;
  std::string key_;  // reused for looking statements up
  StatementWatch watch_;
};

}  // namespace zorvan::db::pq
