/*
 * Turns a bound or fetched value into the type a caller wants, and finds result columns by name.
 * The conversions do not raise on unsuitable content: the numeric ones give the caller's fallback,
 * the textual one an empty string. A caller that must tell a NULL from a real 0 or an empty text
 * has to test for it first.
 */
#include "db/Value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "db/Connection.h"

namespace zorvan::db {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::int64_t AsInteger(const Value& v, std::int64_t fallback) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return fallback;
    // The limit lies a little below 2^63 (about 9.22e18), because casting a double outside the
    // integer's range is undefined behaviour.
    if (*d >= 9.2e18 || *d <= -9.2e18) return fallback;
    return static_cast<std::int64_t>(*d);
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    // A text that is a whole number (as drivers deliver some integer types).
    std::string_view text = Trimmed(*s);
    // std::from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return parsed;
    double real = 0;
    auto [realEnd, realError] = std::from_chars(text.data(), text.data() + text.size(), real);
    // "12.50" stops the integer parse at the point, is read here as 12.5 and comes back as 12. The
    // recursion applies the finite and range checks, so "1e30" gives the fallback.
    if (realError == std::errc() && realEnd == text.data() + text.size() && !text.empty())
      return AsInteger(Value(real), fallback);
    return fallback;
  }
  return fallback;
}

double AsReal(const Value& v, double fallback) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&v)) {
    std::string_view text = Trimmed(*s);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return parsed;
    return fallback;
  }
  return fallback;
}

std::string AsText(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    char buffer[64];
    // Writes the shortest text that reads back as the same double, with a point whatever the
    // locale: 0.1 gives "0.1", 2.0 gives "2".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *d);
    if (error != std::errc()) return {};
    return std::string(buffer, end);
  }
  return {};
}

namespace {
// Folds ASCII letters only, so the result does not depend on the locale; other bytes must match
// exactly.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

// When several columns share a name the first one wins; -1 means there is none, so check before
// indexing.
int ResultSet::ColumnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (SameLetters(columns[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace zorvan::db
