#pragma once
// Statements on libpq: the '?' placeholders of the program's SQL as
// PostgreSQL's numbered ones, the bound values as the texts and types the
// server is sent, and a result's rows as Values by the type of each column.
#include "db/PqLibrary.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"

namespace zorvan::db::pq {

// The text with each '?' outside quotes and comments numbered ($1, $2, ...),
// and how many there were.
struct NumberedText {
  std::string text;
  std::size_t parameters = 0;
};
NumberedText NumberPlaceholders(std::string_view sql);

// The values of one execution as libpq takes them: text format, NULL as a
// null pointer. Integers and reals are sent as int8 and float8, as ODBC's
// drivers bind them; texts and NULLs untyped, so that the server takes the
// type the statement gives them.
class BoundValues {
 public:
  explicit BoundValues(const Params& params);
  int count() const { return static_cast<int>(pointers_.size()); }
  const char* const* values() const { return pointers_.data(); }
  // The types for preparing, one letter a value ('i', 'r', 't'), for telling
  // a statement prepared for other types from this one.
  const std::string& signature() const { return signature_; }
  const Oid* types() const { return types_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
  std::vector<Oid> types_;
  std::string signature_;
};

// The rows of a result, at most `maxRows` of them when maxRows > 0.
void ReadRows(const PGresult* result, std::size_t maxRows, ResultSet& rows);

// The number of rows a statement changed, as its command tag tells.
std::int64_t RowsChanged(const PGresult* result);

}  // namespace zorvan::db::pq
