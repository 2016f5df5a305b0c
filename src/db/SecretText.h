#pragma once
// Keeps the passwords of a connection string out of texts that are shown or
// logged, such as a driver's diagnostics after a failed connect (a driver
// manager may quote a malformed connection string back).
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::db {

// The values of every PWD= and Password= key of the connection string (any
// case, braced or not), also where the string is malformed.
std::vector<std::string> ConnectionSecrets(std::string_view connectionString);

// `text` with every occurrence of a secret of the connection string replaced
// by "***".
std::string WithoutSecrets(std::string text, std::string_view connectionString);

}  // namespace zorvan::db
