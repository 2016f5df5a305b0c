#include "db/ConnectionLost.h"

#include "db/StatementWatch.h"

namespace zorvan::db {

std::optional<GivenUp> GivenUpByWatch(const StatementWatch& watch, const DbError& error, std::int64_t session) {
  const StatementWatch::Kind expired = watch.Expired();
  if (expired == StatementWatch::Kind::None) return std::nullopt;
  const ConnectionLost::NoAnswer noAnswer{watch.SecondsOf(expired), expired == StatementWatch::Kind::Commit,
                                          expired == StatementWatch::Kind::Lock, session};
  return GivenUp{DbError(error.code(), "HYT00",
                         "no answer from the server within " + std::to_string(noAnswer.seconds) +
                             " seconds; the connection was given up",
                         error.sql(), error.nativeCode()),
                 noAnswer};
}

bool IsConnectionLoss(const DbError& error) {
  const std::string& state = error.sqlState();
  return state.rfind("08", 0) == 0 || state.rfind("57", 0) == 0;
}

}  // namespace zorvan::db
