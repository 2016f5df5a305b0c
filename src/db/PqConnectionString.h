#pragma once
// Connection strings in libpq's own forms: a URI ("postgresql://..." or
// "postgres://...") or keywords ("host=... dbname=..."), told apart from the
// ODBC strings (DSN=, Driver=) that go to the driver manager.
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::db {

// Whether the text is a URI of libpq's, or a string of its keywords that
// sets host or dbname and neither DSN nor Driver.
bool IsLibpqConnectionString(std::string_view connectionString);

// The passwords the libpq string holds (its password keyword, or the
// password of a URI's user), to be kept out of shown texts.
std::vector<std::string> LibpqSecrets(const std::string& connectionString);

// `text` with each of those passwords, and any the ODBC forms would name,
// replaced by "***".
std::string WithoutLibpqSecrets(std::string text, const std::string& connectionString);

}  // namespace zorvan::db
