#pragma once
// Reading and completing ODBC connection strings (`KEY=value;...`, values
// optionally braced, keys of any case) without ever showing them.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zorvan::db {

// The value of the first of `keys` that the string sets (keys compared
// without case and blanks), braces kept; nothing when none is set.
std::optional<std::string> ConnectionStringValue(std::string_view connectionString,
                                                 std::initializer_list<std::string_view> keys);

// Whether the DRIVER key names a PostgreSQL driver (psqlODBC's are
// "PostgreSQL Unicode" and "PostgreSQL ANSI").
bool DriverNamesPostgres(std::string_view connectionString);

// The string with psqlODBC's communication and debug logs off, unless it sets
// them itself. Debian's driver entry turns CommLog on, which leaves a
// world-readable psqlodbc_*.log in the temporary folder for every run; other
// drivers ignore keys they do not know.
std::string WithoutDriverLogs(const std::string& connectionString);

// The string for psqlODBC: the statement-level rollback of the run's mode
// (Protocol 7.4-2, or 7.4-0 for an optimistic connection, which leaves errors
// to the caller), and the driver's logs off as above.
std::string WithPostgresDriverOptions(const std::string& connectionString, bool optimistic);

}  // namespace zorvan::db
