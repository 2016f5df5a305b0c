#pragma once
// The currency codes of the common database.
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"

namespace zorvan::server {

// The ISO 4217 alphabetic codes, in ascending order.
const std::vector<std::string_view>& IsoCurrencyCodes();

// Three letters A to Z.
bool IsCurrencyCode(std::string_view code);

// Adds every ISO 4217 code CURRENCY does not hold yet; returns how many were added.
int SeedCurrencies(db::Connection& common);

// Adds one code; false when CURRENCY holds it already. Raises DbError.
bool AddCurrency(db::Connection& common, const std::string& code);

}  // namespace zorvan::server
