/*
 * Reads and completes ODBC connection strings. ConnectionStringValue is the one parser:
 * DriverNamesPostgres looks up the driver through it, and WithoutDriverLogs asks it which log
 * switches are already set before appending the others. WithPostgresDriverOptions appends its
 * Protocol key first and hands the result to WithoutDriverLogs.
 */
#include "db/OdbcConnectionString.h"

#include <algorithm>

namespace zorvan::db {
namespace {

std::string Folded(std::string_view text, bool dropBlanks) {
  std::string folded;
  for (char c : text) {
    if (dropBlanks && c == ' ') continue;
    folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return folded;
}

}  // namespace

std::optional<std::string> ConnectionStringValue(std::string_view connectionString,
                                                 std::initializer_list<std::string_view> keys) {
  std::size_t at = 0;
  while (at < connectionString.size()) {
    const std::size_t equals = connectionString.find('=', at);
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string key = Folded(connectionString.substr(at, equals - at), true);
    std::size_t end = equals + 1;
    // A ';' inside braces belongs to the value: in DRIVER={a;b};UID=x the search for the end
    // starts after the '}', so the value is {a;b}. An unclosed brace takes the rest of the string.
    if (end < connectionString.size() && connectionString[end] == '{') {
      const std::size_t close = connectionString.find('}', end);
      end = close == std::string_view::npos ? connectionString.size() : close + 1;
    }
    // After the last pair find gives npos, which min cuts to the string's length, and the loop
    // then ends.
    end = std::min(connectionString.find(';', end), connectionString.size());
    for (std::string_view wanted : keys)
      if (key == Folded(wanted, true)) return std::string(connectionString.substr(equals + 1, end - (equals + 1)));
    at = end + 1;
  }
  return std::nullopt;
}

bool DriverNamesPostgres(std::string_view connectionString) {
  const auto driver = ConnectionStringValue(connectionString, {"DRIVER"});
  return driver && Folded(*driver, false).find("postgres") != std::string::npos;
}

namespace {

// Closes the last pair so that an appended key starts its own; an empty string gets no leading
// ';'.
std::string Terminated(const std::string& connectionString) {
  return connectionString + (connectionString.empty() || connectionString.back() == ';' ? "" : ";");
}

}  // namespace

std::string WithoutDriverLogs(const std::string& connectionString) {
  std::string completed = Terminated(connectionString);
  // psqlODBC's own names and abbreviations of its two log switches.
  if (!ConnectionStringValue(connectionString, {"CommLog", "B3"})) completed += "CommLog=0;";
  if (!ConnectionStringValue(connectionString, {"Debug", "B2"})) completed += "Debug=0;";
  return completed;
}

std::string WithPostgresDriverOptions(const std::string& connectionString, bool optimistic) {
  // A later Protocol key overrides an earlier one, so the run's mode always holds.
  return WithoutDriverLogs(Terminated(connectionString) + (optimistic ? "Protocol=7.4-0;" : "Protocol=7.4-2;"));
}

}  // namespace zorvan::db
