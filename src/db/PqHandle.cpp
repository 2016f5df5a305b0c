/*
 * Judges libpq's results and turns the failed ones into a DbError. FailureOf takes the message
 * from the most specific source that has one: the result's own fields, then the result's whole
 * message, then the connection's. Both public functions take a null result as a failure.
 */
#include "db/PqHandle.h"

#include <string>

namespace zorvan::db::pq {

namespace {

// A missing field, like a missing result, becomes an empty text, so callers need test for
// emptiness only.
std::string Field(const PGresult* result, int code) {
  const char* text = result ? Libpq().PQresultErrorField(result, code) : nullptr;
  return text ? std::string(text) : std::string();
}

// libpq's texts end with a newline.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

bool Succeeded(const PGresult* result) {
  if (result == nullptr) return false;
  switch (Libpq().PQresultStatus(result)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_SINGLE_TUPLE:
    case PGRES_COPY_IN:
    case PGRES_PIPELINE_SYNC: return true;
    default: return false;
  }
}

DbError FailureOf(const PGresult* result, const PGconn* connection, std::string_view sql) {
  std::string state = Field(result, PG_DIAG_SQLSTATE);
  std::string text = Field(result, PG_DIAG_MESSAGE_PRIMARY);
  if (text.empty()) text = Trimmed(result ? Libpq().PQresultErrorMessage(result) : "");
  if (text.empty() && connection) text = Trimmed(Libpq().PQerrorMessage(connection));
  const std::string detail = Field(result, PG_DIAG_MESSAGE_DETAIL);
  if (!detail.empty()) text += " (" + detail + ")";
  const std::string hint = Field(result, PG_DIAG_MESSAGE_HINT);
  if (!hint.empty()) text += " (" + hint + ")";
  // No SQLSTATE means the failure did not come from the server's answer, so the connection's state
  // decides between a loss and a general error.
  if (state.empty()) state = (connection == nullptr || Libpq().PQstatus(connection) == CONNECTION_BAD) ? "08006" : "HY000";
  if (text.empty()) text = "the server gave no answer";
  return DbError(E_FAIL, std::move(state), std::move(text), std::string(sql));
}

}  // namespace zorvan::db::pq
