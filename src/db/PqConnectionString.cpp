#include "db/PqConnectionString.h"

#include <algorithm>
#include <memory>

#include "db/OdbcConnectionString.h"
#include "db/PqLibrary.h"
#include "db/SecretText.h"

namespace zorvan::db {

namespace {

struct OptionsFreer {
  void operator()(PQconninfoOption* options) const { pq::Libpq().PQconninfoFree(options); }
};
using ParsedOptions = std::unique_ptr<PQconninfoOption, OptionsFreer>;

// libpq's reading of the string; null where libpq does not take it or is
// not there. The error text libpq would give is dropped: it may quote the
// string.
ParsedOptions Parsed(const std::string& connectionString) {
  if (!pq::LibpqPresent()) return nullptr;
  char* error = nullptr;
  ParsedOptions options(pq::Libpq().PQconninfoParse(connectionString.c_str(), &error));
  if (error) pq::Libpq().PQfreemem(error);
  return options;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Without libpq to read it: whether a word of the text sets host, hostaddr
// or dbname, so that such a string still goes to libpq's backend, which
// says that libpq is missing, and not to ODBC's.
bool NamesPlaceWithoutLibpq(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t\r\n=", at), text.size());
    const std::string_view keyword = text.substr(at, end - at);
    if (keyword == "host" || keyword == "hostaddr" || keyword == "dbname") return true;
    at = text.find_first_of(" \t\r\n", end);
    if (at == std::string_view::npos) break;
  }
  return false;
}

}  // namespace

bool IsLibpqConnectionString(std::string_view connectionString) {
  std::size_t start = connectionString.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  const std::string_view text = connectionString.substr(start);
  if (StartsWithNoCase(text, "postgresql://") || StartsWithNoCase(text, "postgres://")) return true;
  if (ConnectionStringValue(text, {"DSN", "Driver", "FILEDSN"})) return false;
  if (!pq::LibpqPresent()) return NamesPlaceWithoutLibpq(text);
  const ParsedOptions options = Parsed(std::string(text));
  if (!options) return false;
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    const std::string_view keyword = option->keyword;
    if ((keyword == "host" || keyword == "hostaddr" || keyword == "dbname") && option->val && *option->val) return true;
  }
  return false;
}

std::vector<std::string> LibpqSecrets(const std::string& connectionString) {
  std::vector<std::string> secrets;
  if (const ParsedOptions options = Parsed(connectionString)) {
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
      if (std::string_view(option->keyword) == "password" && option->val && *option->val)
        secrets.emplace_back(option->val);
    }
  }
  // A URI's password as written (percent-encoded), also when libpq cannot
  // read the URI: from the scheme's "//" to the '@' of the user part.
  const std::size_t scheme = connectionString.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t at = connectionString.find('@', start);
    const std::size_t colon = connectionString.find(':', start);
    if (at != std::string::npos && colon != std::string::npos && colon < at && colon + 1 < at)
      secrets.push_back(connectionString.substr(colon + 1, at - colon - 1));
  }
  for (std::string& secret : ConnectionSecrets(connectionString)) secrets.push_back(std::move(secret));
  return secrets;
}

std::string WithoutLibpqSecrets(std::string text, const std::string& connectionString) {
  for (const std::string& secret : LibpqSecrets(connectionString)) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

}  // namespace zorvan::db
