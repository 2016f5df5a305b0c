#pragma once
// The store's settings of how long a statement may wait for the database
// (see StatementWatch): section [TIMEOUTS], whole seconds, 0 for no limit.
// A store without them gets the defaults of StatementTimeouts.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Configuration.h"
#include "db/StatementWatch.h"

namespace zorvan::db {

inline constexpr const char* kTimeoutsSection = "TIMEOUTS";
inline constexpr const char* kStatementTimeoutKey = "StatementTimeoutSeconds";
inline constexpr const char* kCommitTimeoutKey = "CommitTimeoutSeconds";
inline constexpr std::int64_t kLongestTimeoutSeconds = 7 * 24 * 3600;

// Whole seconds from 0 to kLongestTimeoutSeconds; nullopt for anything else.
std::optional<std::chrono::seconds> ParseTimeoutSeconds(std::string_view text);

// One setting that the store holds but that is not a timeout.
struct BadTimeoutSetting {
  const char* key;
  std::string value;
};

// The timeouts the store sets, the default where it sets none or a value
// that is not one (listed in `bad`).
StatementTimeouts ReadTimeouts(Configuration& store, std::vector<BadTimeoutSetting>& bad);

}  // namespace zorvan::db
