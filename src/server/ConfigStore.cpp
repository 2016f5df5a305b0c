/*
 * Finds, reads and writes the INI file that holds the databases' connection strings. Reading walks
 * a list of candidate paths to the first regular file, which LoadStore parses into one map;
 * GetSetting answers from that map alone, so LoadStore must have succeeded first. Writing takes a
 * single default path, builds the whole text in memory and hands it to WritePrivateFile. Both
 * sides use the same environment lookups, so a store written to the default path is found ahead of
 * the one in /etc.
 */
#include "server/ConfigStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "server/PrivateFile.h"

namespace zorvan::server {
namespace {

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Section and key names match without regard to ASCII case, as INI files do.
std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  // A variable set to an empty text counts as unset.
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}

std::string ConfigHome() {
  const std::string home = EnvOr("HOME", "");
  // Without HOME the folder is .config, relative to the working directory.
  return EnvOr("XDG_CONFIG_HOME", home.empty() ? std::string(".config") : home + "/.config");
}

std::vector<std::string> StoreCandidates() {
  std::vector<std::string> candidates;
  // The explicit path only goes first: when it names no regular file, the search moves on to the
  // next candidates.
  if (const char* explicitPath = std::getenv("DRAVIK_CONFIG"); explicitPath != nullptr && *explicitPath != '\0') {
    candidates.emplace_back(explicitPath);
  }
  candidates.push_back(ConfigHome() + "/dravik/Dravik.ini");
  candidates.emplace_back("/etc/dravik/Dravik.ini");
  return candidates;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file passes while a folder does not.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class IniConfiguration final : public db::Configuration {
 public:
  Result LoadStore(std::string_view storeName, int /*flags*/) override {
    // Emptied before any check, so that a failed load leaves nothing of an earlier store to be
    // read.
    values_.clear();
    loaded_ = false;
    if (Fold(storeName) != Fold(kStoreName)) return E_INVALIDARG;
    const auto path = FindStoreFile();
    if (!path) return E_FAIL;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return E_FAIL;
    Parse(in);
    // Parse stops at the end of the file and on a read error alike; bad() tells the error apart.
    if (in.bad()) return E_FAIL;
    loaded_ = true;
    return S_OK;
  }

  std::optional<std::string> GetSetting(std::string_view section, std::string_view key) override {
    if (!loaded_) return std::nullopt;
    // Parse builds its keys the same way. No parsed line holds '\n', so the joined name keeps
    // section and key distinct.
    const auto found = values_.find(Fold(section) + '\n' + Fold(key));
    if (found == values_.end()) return std::nullopt;
    // An empty value carries no connection string: it counts as no text.
    if (found->second.empty()) return std::nullopt;
    return found->second;
  }

 private:
  void Parse(std::istream& in) {
    std::string section;
    std::string line;
    while (std::getline(in, line)) {
      const std::string trimmed = Trim(line);
      if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
      if (trimmed.front() == '[') {
        const auto close = trimmed.find(']');
        // A header without ']' leaves the section empty, so the settings below it are skipped
        // rather than counted to the section before.
        section = close == std::string::npos ? std::string() : Fold(Trim(trimmed.substr(1, close - 1)));
        continue;
      }
      const auto equals = trimmed.find('=');
      if (equals == std::string::npos || section.empty()) continue;
      // The split is at the first '=', so "Key=host=db port=5432" gives the value "host=db
      // port=5432".
      std::string value = Trim(trimmed.substr(equals + 1));
      // The length check keeps a lone quote from serving as both ends. A pair with nothing between
      // becomes an empty value, which GetSetting reports as not set.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // The first occurrence of a key counts.
      values_.emplace(section + '\n' + Fold(Trim(trimmed.substr(0, equals))), std::move(value));
    }
  }

  bool loaded_ = false;
  std::map<std::string, std::string> values_;
};

}  // namespace

std::unique_ptr<db::Configuration> MakeIniConfiguration() { return std::make_unique<IniConfiguration>(); }

std::optional<std::string> FindStoreFile() {
  for (const auto& candidate : StoreCandidates()) {
    if (IsRegularFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string DefaultStorePath() {
  // Unlike FindStoreFile, this does not ask whether the file exists, since it may be about to be
  // written.
  if (const char* explicitPath = std::getenv("DRAVIK_CONFIG"); explicitPath != nullptr && *explicitPath != '\0') {
    return explicitPath;
  }
  return ConfigHome() + "/dravik/Dravik.ini";
}

bool WriteIniStore(const std::string& path, const std::string& catalogConnectionString,
                   const std::string& commonConnectionString, std::string& error) {
  for (const auto* value : {&catalogConnectionString, &commonConnectionString}) {
    // A line break would end the setting early, and Parse would take the rest as lines of their
    // own.
    if (value->find_first_of("\r\n") != std::string::npos) {
      error = "a connection string holds a line break";
      return false;
    }
  }
  std::error_code ec;
  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
      error = ec.message();
      return false;
    }
  }
  std::ostringstream text;
  text << "; Connection strings of the catalog server's databases. May hold passwords: keep this file private.\n"
       << "[" << kConnectionsSection << "]\n"
       << kCatalogKey << "=" << catalogConnectionString << "\n"
       << kCommonKey << "=" << commonConnectionString << "\n";
  return WritePrivateFile(path, text.str(), error);
}

}  // namespace zorvan::server
