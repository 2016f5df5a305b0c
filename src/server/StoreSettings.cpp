/*
 * Changes settings in the text of an INI store while keeping its other lines. SetStoreSettings
 * reads the whole file, lets WithSettings edit the text in memory and writes the result back
 * through WritePrivateFile. WithSettings works line by line, with SectionOf and KeyOf telling
 * headers, settings and other lines apart.
 */
#include "server/StoreSettings.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>

#include "base/EqualsIgnoringCase.h"
#include "server/PrivateFile.h"

namespace zorvan::server {
namespace {

// The result is a view into the argument and is valid only as long as that text is.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The section a header line opens, or nullopt for any other line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const auto close = trimmed.find(']');
  // A header without ']' names its section by the rest of the line: "[A" opens A.
  return Trim(trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// The key of a setting line, or empty.
std::string_view KeyOf(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return {};
  const auto equals = trimmed.find('=');
  return equals == std::string_view::npos ? std::string_view() : Trim(trimmed.substr(0, equals));
}

}  // namespace

// For example, "[A]", "x=1", "", "[B]" with y=2 set in A: the section end is index 2, just after
// x=1, so y=2 goes there and the blank line still separates it from [B].
std::string WithSettings(const std::string& store, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::string> lines;
  std::istringstream in(store);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A flag is set once a value has its line. Later duplicates of the key are left alone, which
  // suits a reader that takes the first occurrence.
  std::vector<bool> placed(values.size(), false);
  // Where the section's own lines end (one past its last setting), or npos.
  std::size_t sectionEnd = std::string::npos;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto opened = SectionOf(lines[i])) {
      inSection = EqualsIgnoringCase(*opened, section);
      // The header itself counts as the end at first, so a section without settings gets its new
      // keys right below it.
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    const std::string_view key = KeyOf(lines[i]);
    if (key.empty()) continue;
    // Comments and blank lines do not move the end, so those trailing the section stay below the
    // added keys.
    sectionEnd = i + 1;
    for (std::size_t v = 0; v < values.size(); ++v) {
      if (placed[v] || !EqualsIgnoringCase(key, values[v].first)) continue;
      lines[i] = values[v].first + "=" + values[v].second;
      placed[v] = true;
    }
  }
  std::vector<std::string> added;
  for (std::size_t v = 0; v < values.size(); ++v)
    if (!placed[v]) added.push_back(values[v].first + "=" + values[v].second);
  // The header is added only when there is a key to put under it; empty values add nothing.
  if (sectionEnd == std::string::npos && !added.empty()) {
    added.insert(added.begin(), "[" + section + "]");
    sectionEnd = lines.size();
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd == std::string::npos ? lines.size() : sectionEnd),
               added.begin(), added.end());
  std::string text;
  // The last line gets a line end too, even if the store had none.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool SetStoreSettings(const std::string& path, const std::string& section,
                      const std::vector<std::pair<std::string, std::string>>& values, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno != 0 ? errno : ENOENT);
    return false;
  }
  const std::string store((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = std::strerror(EIO);
    return false;
  }
  return WritePrivateFile(path, WithSettings(store, section, values), error);
}

}  // namespace zorvan::server
