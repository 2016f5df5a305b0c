#include "db/OdbcBackend.h"
#include "db/PostgresTiedTables.h"

namespace zorvan::db::odbc {

// Asked of the database before each transaction (see PostgresTiedTables).
TiedTables OdbcBackend::LearnTiedTables(const std::vector<std::string>& givenTables) {
  try {
    ResultSet tied;
    Send(TiedTablesQuery(givenTables), {}, 0, &tied);
    return ReadTiedTables(tied);
  } catch (const DbError&) {
    // Outside a transaction a refused look-up changes nothing: every
    // statement keeps taking the held rows.
    return {};
  }
}

// On PostgreSQL the run's transaction is the driver's own (manual-commit
// mode): only then does psqlODBC guard each statement with a savepoint, so
// that a refused statement is rolled back alone and the transaction goes
// on. The dialect's transaction statements are turned into those calls.
bool OdbcBackend::RunsAsDriverTransaction(std::string_view sql) {
  SQLHANDLE dbc = connection_.get();
  if (sql == dialect_->BeginTransaction()) {
    DiscardSent();
    // Counted once the sender is done: its statements count into the same figures.
    ++stats_.statements;
    if (!Succeeded(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                     SQL_IS_UINTEGER)))
      Raise(connection_, sql);
    inDriverTransaction_ = true;
    return true;
  }
  bool commit = sql == dialect_->CommitTransaction();
  if (!commit && sql != dialect_->RollbackTransaction()) return false;
  // The sender may still be running a statement, which counts into the same
  // figures: they are touched only once it is idle.
  sender_.WaitIdle();
  ++stats_.statements;
  if (!inDriverTransaction_)
    throw DbError(E_FAIL, "25000", "there is no transaction in progress", std::string(sql));
  // The held rows of an optimistic transaction were sent and settled by the
  // layer before its commit; a rollback takes whatever is still on its way
  // with it.
  DiscardSent();
  // A driver that has lost the server ends no transaction there, and
  // reports success all the same.
  if (ConnectionDead())
    throw DbError(E_FAIL, "08003", "the connection to the server was lost before the transaction ended",
                  std::string(sql));
  // The transaction's number, so that a commit whose answer is lost with
  // the connection can be looked up afterwards.
  committing_ = 0;
  if (commit && !dialect_->TransactionNumber().empty()) {
    ResultSet number;
    Send(dialect_->TransactionNumber(), {}, 1, &number);
    if (!number.rows.empty() && !number.rows.front().empty()) committing_ = AsInteger(number.rows.front().front(), 0);
  }
  ++stats_.roundTrips;
  commitSent_ = commit;
  SQLRETURN ended = SQL_ERROR;
  {
    StatementWatch::Waiting waiting(watch_, commit ? StatementWatch::Kind::Commit : StatementWatch::Kind::Statement);
    ended = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
  }
  Diagnostics failure;
  if (!Succeeded(ended)) failure = Diagnose(SQL_HANDLE_DBC, dbc);
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  inDriverTransaction_ = false;
  if (!Succeeded(ended)) throw DbError(E_FAIL, failure.sqlState, failure.text, std::string(sql), failure.nativeCode);
  commitSent_ = false;
  return true;
}

}  // namespace zorvan::db::odbc
