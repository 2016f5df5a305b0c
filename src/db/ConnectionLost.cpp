/*
 * Judges by the SQLSTATE prefix alone; an empty state never matches.
 */
#include "db/ConnectionLost.h"

namespace zorvan::db {

bool IsConnectionLoss(const DbError& error) {
  const std::string& state = error.sqlState();
  return state.rfind("08", 0) == 0 || state.rfind("57", 0) == 0;
}

}  // namespace zorvan::db
