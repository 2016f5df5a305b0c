/*
 * Collects the password values of a connection string and blanks them out of a text.
 * ConnectionSecrets tries both keys at each position, not just after a ';', and may return several
 * readings of one value; WithoutSecrets then replaces them in that order.
 */
#include "db/SecretText.h"

#include <cctype>

namespace zorvan::db {

namespace {

// The key must be given in lower case, since only the text is folded.
bool StartsWithKey(std::string_view text, std::size_t at, std::string_view key) {
  if (at + key.size() > text.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != key[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ConnectionSecrets(std::string_view connectionString) {
  std::vector<std::string> secrets;
  for (std::size_t at = 0; at < connectionString.size(); ++at) {
    std::size_t valueStart = std::string_view::npos;
    for (std::string_view key : {std::string_view("password="), std::string_view("pwd=")}) {
      if (StartsWithKey(connectionString, at, key)) valueStart = at + key.size();
    }
    if (valueStart == std::string_view::npos) continue;
    // A braced value runs to its closing brace; a plain one to the next ';'.
    // Both forms are taken, so that a malformed string hides as much.
    const std::string_view rest = connectionString.substr(valueStart);
    if (!rest.empty() && rest.front() == '{') {
      const std::size_t close = rest.find('}');
      secrets.emplace_back(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    secrets.emplace_back(rest.substr(0, rest.find(';')));
    // For PWD={a;b} the three readings are a;b, then {a twice; the duplicate does no harm.
    secrets.emplace_back(rest.substr(0, rest.find_first_of(";}")));
  }
  std::vector<std::string> kept;
  for (std::string& secret : secrets) {
    // An empty secret would match at every position, so the replacing loop would never end; a lone
    // brace would star out unrelated braces.
    if (!secret.empty() && secret != "{") kept.push_back(std::move(secret));
  }
  return kept;
}

std::string WithoutSecrets(std::string text, std::string_view connectionString) {
  for (const std::string& secret : ConnectionSecrets(connectionString)) {
    // The search resumes after the three stars just written, so a secret made of stars is not
    // found in its own replacement.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

}  // namespace zorvan::db
