/*
 * Composes the exception's what() text once, at construction, and keeps the parts as separate
 * members.
 */
#include "db/DbError.h"

#include <utility>

namespace zorvan::db {

namespace {

// State 08001, driver text "timeout" and no SQL give "Database error [08001]: timeout".
std::string Describe(const std::string& sqlState, const std::string& driverText, const std::string& sql) {
  std::string text = "Database error";
  if (!sqlState.empty()) text += " [" + sqlState + "]";
  text += ": " + (driverText.empty() ? std::string("(no text from the driver)") : driverText);
  if (!sql.empty()) text += " -- statement: " + sql;
  return text;
}

}  // namespace

DbError::DbError(Result code, std::string sqlState, std::string driverText, std::string sql)
    : DbError(code, std::move(sqlState), std::move(driverText), std::move(sql), 0) {}

// Describe has to read the strings before they are moved from; it does, because the base class is
// initialised ahead of the members.
DbError::DbError(Result code, std::string sqlState, std::string driverText, std::string sql, long nativeCode)
    : std::runtime_error(Describe(sqlState, driverText, sql)),
      code_(code),
      sqlState_(std::move(sqlState)),
      driverText_(std::move(driverText)),
      sql_(std::move(sql)),
      nativeCode_(nativeCode) {}

}  // namespace zorvan::db
