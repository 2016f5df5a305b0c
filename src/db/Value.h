#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zorvan::db {

// A value bound to a statement or read from a row: NULL, integer, real or
// UTF-8 text. Values are always bound as parameters, never spliced into SQL.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Params = std::vector<Value>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Conversions used by the look-ups: a NULL gives the fallback.
std::int64_t AsInteger(const Value& v, std::int64_t fallback = 0);
double AsReal(const Value& v, double fallback = 0.0);
std::string AsText(const Value& v);

}  // namespace zorvan::db
