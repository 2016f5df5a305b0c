/*
 * Opens an ODBC connection and finds out what the rest of the backend needs to know about it: the
 * dialect, the socket and the server's session number. Connect makes the environment and
 * connection handles, connects without prompting, then chooses a dialect from the reported DBMS
 * name and uses it to ask for the session number. Failing to make the handles or to connect
 * throws; failing to learn a trait leaves its "not known" value.
 */
#include "db/OdbcConnect.h"

#include <algorithm>
#include <cstring>

#include "db/ConnectionSocket.h"
#include "db/DbError.h"
#include "db/SecretText.h"

namespace zorvan::db::odbc {

namespace {

// A name that matches neither word, or an empty one, counts as SQL Server. "PostgreSQL" is folded
// to "postgresql" first, so it matches "postgres".
DialectKind DialectOfDbms(std::string name) {
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (name.find("postgres") != std::string::npos) return DialectKind::PostgreSql;
  if (name.find("sqlite") != std::string::npos) return DialectKind::Sqlite;
  return DialectKind::SqlServer;
}

// The server's number of the session, by the dialect's statement; 0 where
// it cannot be told.
std::int64_t SessionNumberOf(SQLHDBC dbc, const SqlDialect& dialect) {
  if (dialect.SessionNumber().empty()) return 0;
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &raw))) return 0;
  // Owns the raw handle from here, so each later return frees it.
  const Handle statement(SQL_HANDLE_STMT, raw);
  WideText text = ToWide(dialect.SessionNumber());
  SQLBIGINT number = 0;
  SQLLEN indicator = 0;
  if (!Succeeded(SQLExecDirectW(raw, text.data(), static_cast<SQLINTEGER>(text.size()))) ||
      !Succeeded(SQLFetch(raw)) || !Succeeded(SQLGetData(raw, 1, SQL_C_SBIGINT, &number, sizeof number, &indicator)) ||
      indicator == SQL_NULL_DATA)
    number = 0;
  // Closes the cursor while the handle is still owned; the connection stays free for the next
  // statement.
  SQLFreeStmt(raw, SQL_CLOSE);
  return number;
}

}  // namespace

Connected Connect(const std::string& connectionString) {
  Connected result;
  SQLHANDLE raw = SQL_NULL_HANDLE;
  // No handle exists yet to read diagnostics from, so the error is written out here.
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &raw)))
    throw DbError(E_FAIL, "HY001", "the ODBC environment cannot be made", "");
  result.environment = Handle(SQL_HANDLE_ENV, raw);
  // ODBC requires the version to be set before a connection handle is allocated.
  if (!Succeeded(SQLSetEnvAttr(raw, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
    Raise(result.environment, "");
  SQLHANDLE dbc = SQL_NULL_HANDLE;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, raw, &dbc))) Raise(result.environment, "");
  result.connection = Handle(SQL_HANDLE_DBC, dbc);
  // Seconds, set before connecting to take effect; a driver that refuses the attribute still
  // connects.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(30)), 0);
  WideText text = ToWide(connectionString);
  SQLWCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  // The socket is found by comparing those open before and after the connect.
  const SocketSet socketsBefore = OpenSockets();
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()), completed,
                                   static_cast<SQLSMALLINT>(sizeof completed / sizeof completed[0]), &completedLength,
                                   SQL_DRIVER_NOPROMPT);
  // The driver writes the completed connection string here, password included, so it is wiped
  // before anything can throw.
  std::memset(completed, 0, sizeof completed);
  if (!Succeeded(rc)) {
    Diagnostics d = Diagnose(SQL_HANDLE_DBC, dbc);
    // A driver manager may quote a malformed connection string back.
    throw DbError(E_FAIL, d.sqlState, "cannot connect: " + WithoutSecrets(d.text, connectionString), "",
                  d.nativeCode);
  }
  SQLWCHAR name[128] = {};
  SQLSMALLINT nameLength = 0;
  if (Succeeded(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof name, &nameLength))) {
    // The length comes in bytes: 20 bytes are 10 two-byte units. It is capped at 127 units, since
    // a longer name was cut to fit the buffer.
    std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)) /
                                                  sizeof(SQLWCHAR),
                                              sizeof name / sizeof name[0] - 1);
    result.kind = DialectOfDbms(FromWide(name, units));
  }
  result.traits.socket = NewSocket(socketsBefore, OpenSockets());
  result.traits.session = SessionNumberOf(dbc, *MakeDialect(result.kind));
  return result;
}

}  // namespace zorvan::db::odbc
