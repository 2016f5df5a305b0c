/*
 * Gives every caller the same constant PostgreSQL transaction traits, built once on the first call
 * and never changed.
 */
#include "db/PostgresTraits.h"

namespace zorvan::db {

const BackendTraits& PostgresBackendTraits() {
  static const BackendTraits kTraits{
      true, true, "25P02",
      "an earlier statement of the transaction was refused; the run is done again statement by statement",
      "a statement of the transaction was refused; nothing was committed"};
  return kTraits;
}

}  // namespace zorvan::db
