#pragma once
// Changing single settings of the configuration store in place: the other
// lines (the connection strings, comments) stay as they are.
#include <string>
#include <utility>
#include <vector>

namespace zorvan::server {

// Sets each key of `values` in `section` of the store at `path`: the key's
// line is replaced where the section has one, added at the section's end
// otherwise, and the section is added where the store has none. Written as
// WritePrivateFile does. false with `error` set on failure.
bool SetStoreSettings(const std::string& path, const std::string& section,
                      const std::vector<std::pair<std::string, std::string>>& values, std::string& error);

// The store's text with those settings made (for SetStoreSettings and tests).
std::string WithSettings(const std::string& store, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace zorvan::server
