#pragma once
// The configuration store "Dravik" of the catalog server: an INI file that
// holds, in section [CONNECTIONS], the connection strings of the catalog
// database (LumeraConnection_ConnectionString) and of the common database
// (OskarnConnection_ConnectionString).
//
// The store is looked for, in order, at $DRAVIK_CONFIG (a file path),
// $XDG_CONFIG_HOME/dravik/Dravik.ini (default ~/.config/dravik/Dravik.ini) and
// /etc/dravik/Dravik.ini. Connection strings may hold passwords: nothing here
// logs or shows them.
#include <memory>
#include <optional>
#include <string>

#include "db/Configuration.h"

namespace zorvan::server {

inline constexpr const char* kStoreName = "Dravik";
inline constexpr const char* kConnectionsSection = "CONNECTIONS";
inline constexpr const char* kCatalogKey = "LumeraConnection_ConnectionString";
inline constexpr const char* kCommonKey = "OskarnConnection_ConnectionString";

// The INI store as the catalog database reads it.
std::unique_ptr<db::Configuration> MakeIniConfiguration();

// The path of the store that LoadStore would read: the first candidate that
// exists as a regular file; nullopt when there is none.
std::optional<std::string> FindStoreFile();

// Where a new store is written: $DRAVIK_CONFIG when set, otherwise
// $XDG_CONFIG_HOME/dravik/Dravik.ini (default ~/.config/dravik/Dravik.ini).
std::string DefaultStorePath();

// Writes a store with both connection strings to `path` (folders created as
// needed), readable by its owner only (mode 0600). The file is written beside
// its final name and renamed into place, so that a failure leaves any old
// store intact. false with `error` set on failure.
bool WriteIniStore(const std::string& path, const std::string& catalogConnectionString,
                   const std::string& commonConnectionString, std::string& error);

}  // namespace zorvan::server
