#pragma once
// The configuration component as the catalog database uses it: a store that
// delivers the two connection strings. The server's INI store implements it
// (server/ConfigStore); tests may hand in their own.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace zorvan::db {

class Configuration {
 public:
  virtual ~Configuration() = default;
  virtual Result LoadStore(std::string_view storeName, int flags) = 0;
  // The value under the key as text; nullopt when missing or not a text.
  virtual std::optional<std::string> GetSetting(std::string_view section, std::string_view key) = 0;
};

// Makes the component; nullptr when it cannot be created.
using ConfigurationFactory = std::function<std::unique_ptr<Configuration>()>;

}  // namespace zorvan::db
