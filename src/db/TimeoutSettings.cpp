/*
 * Turns the store's timeout texts into seconds: both timeouts start at their defaults, and a text
 * replaces its default once it has parsed.
 */
#include "db/TimeoutSettings.h"

#include <charconv>

namespace zorvan::db {

std::optional<std::chrono::seconds> ParseTimeoutSeconds(std::string_view text) {
  std::int64_t seconds = -1;
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, seconds);
  // from_chars stops at the first character that is no digit, so the test against `end` refuses
  // "30s"; "-5" parses but fails the range test, as does 604801, one second over the limit.
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end || seconds < 0 || seconds > kLongestTimeoutSeconds)
    return std::nullopt;
  return std::chrono::seconds(seconds);
}

StatementTimeouts ReadTimeouts(Configuration& store, std::vector<BadTimeoutSetting>& bad) {
  StatementTimeouts timeouts;
  for (auto [key, timeout] : {std::pair{kStatementTimeoutKey, &timeouts.statement},
                              std::pair{kCommitTimeoutKey, &timeouts.commit}}) {
    const std::optional<std::string> text = store.GetSetting(kTimeoutsSection, key);
    if (!text) continue;
    if (const std::optional<std::chrono::seconds> seconds = ParseTimeoutSeconds(*text))
      *timeout = *seconds;
    else
      bad.push_back({key, *text});
  }
  return timeouts;
}

}  // namespace zorvan::db
