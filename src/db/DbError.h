#pragma once
#include <stdexcept>
#include <string>

#include "base/Result.h"

namespace zorvan::db {

// A raised database failure: the result code, the SQLSTATE, the driver's text
// and the SQL text of the failing statement. Never holds bound values or a
// connection string.
class DbError : public std::runtime_error {
 public:
  DbError(Result code, std::string sqlState, std::string driverText, std::string sql);
  // With the database's own error number (SQLite's extended result code, the
  // ODBC driver's native error).
  DbError(Result code, std::string sqlState, std::string driverText, std::string sql, long nativeCode);
  Result code() const { return code_; }
  const std::string& sqlState() const { return sqlState_; }
  const std::string& driverText() const { return driverText_; }
  const std::string& sql() const { return sql_; }
  long nativeCode() const { return nativeCode_; }

 private:
  Result code_;
  std::string sqlState_;
  std::string driverText_;
  std::string sql_;
  long nativeCode_ = 0;
};

}  // namespace zorvan::db
