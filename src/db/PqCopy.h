#pragma once
// New rows sent with COPY ... FROM STDIN in the text format: one statement
// and one stream for a whole batch, where an INSERT of many rows would be
// parsed and planned with a placeholder per value.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/PqSession.h"
#include "db/Value.h"

namespace zorvan::db::pq {

// Appends the value to a row of COPY's text format: NULL as \N, text with
// its backslashes, tabs, newlines and carriage returns escaped, numbers as
// they read back exactly.
void AppendCopyValue(std::string& line, const Value& value);

// Copies `values` (row after row, one per column of `columns`) into
// `table`; answers the rows copied. A refusal raises DbError with the COPY
// statement's text.
std::int64_t CopyRows(PqSession& session, std::string_view table, const std::vector<std::string>& columns,
                      const Params& values);

}  // namespace zorvan::db::pq
