/*
 * Carries a statement across the libpq boundary in both directions. On the way out, the SQL text
 * gets its placeholders numbered from left to right, and the values become parallel arrays indexed
 * the same way, so value i belongs to $i+1. On the way back, each column's type number and
 * modifier select one way of reading, which is then applied to that column's text in every row
 * kept. Nothing is shared between calls.
 */
#include "db/PqStatement.h"

#include <charconv>
#include <cstdlib>

namespace zorvan::db::pq {

namespace {

// Type numbers of the server's catalog (pg_type), fixed since its first
// releases.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

// How a column's text becomes a Value; Boolean also ends up as an integer, 1 or 0.
enum class ReadKind { Integer, Real, Boolean, Text };

// A numeric of scale 0 and at most 18 digits is read as an integer, as the
// ODBC path reads one.
ReadKind KindOf(Oid type, int modifier) {
  switch (type) {
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid: return ReadKind::Integer;
    case kFloat4:
    case kFloat8: return ReadKind::Real;
    case kBool: return ReadKind::Boolean;
    case kNumeric: {
      // The modifier holds (precision << 16 | scale) + 4, and -1 means none was declared. For
      // numeric(10,0) it is 655364, which gives precision 10 and scale 0, so Integer;
      // numeric(12,2) gives scale 2, so Real. Eighteen digits always fit into 64 bits.
      if (modifier < 4) return ReadKind::Real;
      const int precision = ((modifier - 4) >> 16) & 0xffff;
      const int scale = (modifier - 4) & 0xffff;
      return scale == 0 && precision > 0 && precision <= 18 ? ReadKind::Integer : ReadKind::Real;
    }
    default: return ReadKind::Text;
  }
}

Value Read(const char* text, std::size_t length, ReadKind kind) {
  switch (kind) {
    case ReadKind::Integer: {
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(text, text + length, value);
      if (error == std::errc() && end == text + length) return Value(value);
      // A numeric column read as Integer can still hold NaN, which from_chars refuses; it comes
      // back as a double. strtod ignores `length` and relies on the terminating zero libpq puts
      // after each value.
      return Value(std::strtod(text, nullptr));
    }
    case ReadKind::Real: return Value(std::strtod(text, nullptr));
    case ReadKind::Boolean: return Value(static_cast<std::int64_t>(length > 0 && text[0] == 't' ? 1 : 0));
    case ReadKind::Text: break;
  }
  return Value(std::string(text, length));
}

}  // namespace

// Copies quoted parts and comments whole, so "a=? AND b='?'" becomes "a=$1 AND b='?'" with one
// parameter.
NumberedText NumberPlaceholders(std::string_view sql) {
  NumberedText numbered;
  numbered.text.reserve(sql.size() + 16);
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted literal or name runs to its closing quote; a doubled quote
      // stands for itself.
      std::size_t end = i + 1;
      while (end < sql.size() && sql[end] != c) ++end;
      numbered.text.append(sql.substr(i, end + 1 - i));
      i = end;
      continue;
    }
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const std::size_t end = sql.find('\n', i);
      numbered.text.append(sql.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      if (end == std::string_view::npos) break;
      // Steps back so that the loop's increment lands on the newline, which is then copied and
      // still ends the comment.
      i = end - 1;
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
      numbered.text.append(sql.substr(i, stop - i));
      i = stop - 1;
      continue;
    }
    if (c == '?') {
      numbered.text += '$';
      numbered.text += std::to_string(++numbered.parameters);
      continue;
    }
    numbered.text += c;
  }
  return numbered;
}

// The defaults set first, type 0 and 't', serve texts and NULLs alike: 5, 2.5 and NULL give the
// signature "irt".
BoundValues::BoundValues(const Params& params) {
  texts_.resize(params.size());
  pointers_.resize(params.size(), nullptr);
  types_.resize(params.size(), 0);
  signature_.resize(params.size(), 't');
  for (std::size_t i = 0; i < params.size(); ++i) {
    const Value& value = params[i];
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      texts_[i] = std::to_string(*integer);
      types_[i] = kInt8;
      signature_[i] = 'i';
    } else if (const auto* real = std::get_if<double>(&value)) {
      // The shortest text that reads back as the same double.
      char buffer[32];
      const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *real);
      texts_[i] = error == std::errc() ? std::string(buffer, end) : std::to_string(*real);
      types_[i] = kFloat8;
      signature_[i] = 'r';
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      texts_[i] = *text;
    } else {
      continue;
    }
  }
  // Pointers are taken only once every text is final, since assigning a string may move its
  // characters. They point into texts_ and live no longer than this object.
  for (std::size_t i = 0; i < params.size(); ++i)
    if (!IsNull(params[i])) pointers_[i] = texts_[i].c_str();
}

// Replaces the column names but appends to the rows already in `rows`.
void ReadRows(const PGresult* result, std::size_t maxRows, ResultSet& rows) {
  const int columns = Libpq().PQnfields(result);
  rows.columns.clear();
  std::vector<ReadKind> kinds;
  for (int column = 0; column < columns; ++column) {
    rows.columns.emplace_back(Libpq().PQfname(result, column));
    kinds.push_back(KindOf(Libpq().PQftype(result, column), Libpq().PQfmod(result, column)));
  }
  std::size_t count = static_cast<std::size_t>(Libpq().PQntuples(result));
  if (maxRows > 0 && count > maxRows) count = maxRows;
  rows.rows.reserve(rows.rows.size() + count);
  for (std::size_t row = 0; row < count; ++row) {
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(columns));
    const int at = static_cast<int>(row);
    for (int column = 0; column < columns; ++column) {
      // Asked first because libpq returns an empty string for NULL, which would otherwise pass for
      // an empty text or a zero.
      if (Libpq().PQgetisnull(result, at, column)) {
        values.emplace_back();
        continue;
      }
      values.push_back(Read(Libpq().PQgetvalue(result, at, column), static_cast<std::size_t>(Libpq().PQgetlength(result, at, column)),
                            kinds[static_cast<std::size_t>(column)]));
    }
    rows.rows.push_back(std::move(values));
  }
}

std::int64_t RowsChanged(const PGresult* result) {
  const char* tuples = Libpq().PQcmdTuples(const_cast<PGresult*>(result));
  // Commands without a count, such as BEGIN, give an empty string and so 0; "INSERT 0 3" gives 3.
  if (tuples == nullptr || *tuples == '\0') return 0;
  return std::strtoll(tuples, nullptr, 10);
}

}  // namespace zorvan::db::pq
