#include "db/PqBackend.h"
#include "db/OptimisingConnection.h"
#include "db/PqConnection.h"
#include "db/PqConnectionString.h"

namespace zorvan::db {

namespace {

// Server notices (a DROP ... IF EXISTS that found nothing, say) are not the
// run's output.
void IgnoreNotice(void*, const char*) {}

// libpq's texts end with a newline.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::unique_ptr<Connection> OpenPqConnection(const std::string& connectionString, bool optimize, bool optimistic,
                                             const StatementTimeouts& timeouts) {
  // The string is expanded in the place of dbname: a connect timeout it
  // sets overrides the one before it; the client encoding after it is the
  // program's, which sends and reads UTF-8 only.
  const char* keywords[] = {"connect_timeout", "dbname", "client_encoding", nullptr};
  const char* values[] = {"30", connectionString.c_str(), "UTF8", nullptr};
  pq::ConnectionHandle connection(pq::Libpq().PQconnectdbParams(keywords, values, 1));
  if (!connection) throw DbError(E_OUTOFMEMORY, "HY001", "cannot connect: libpq could not start a session", "");
  if (pq::Libpq().PQstatus(connection.get()) != CONNECTION_OK)
    throw DbError(E_FAIL, "08001",
                  "cannot connect: " + WithoutLibpqSecrets(Trimmed(pq::Libpq().PQerrorMessage(connection.get())), connectionString),
                  "");
  pq::Libpq().PQsetNoticeProcessor(connection.get(), IgnoreNotice, nullptr);
  // The optimistic transaction (no savepoint per statement) is the
  // optimised run's only.
  const bool unguarded = optimize && optimistic;
  return std::make_unique<OptimisingConnection>(
      std::make_unique<pq::PqBackend>(std::move(connection), optimize, unguarded, timeouts), optimize, unguarded);
}

}  // namespace zorvan::db
