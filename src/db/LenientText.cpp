/*
 * Any character outside ASCII counts as maybe equal, leaving the decision to the database.
 */
#include "db/LenientText.h"

#include "base/Unicode.h"

namespace zorvan::db {
bool MayCompareEqual(std::string_view a, std::string_view b) {
  if (!IsAscii(a) || !IsAscii(b)) return true;
  return AsciiMayCompareEqual(a, b);
}

}  // namespace zorvan::db
