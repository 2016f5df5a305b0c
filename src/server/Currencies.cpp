/*
 * Keeps a fixed list of currency codes and fills the CURRENCY table from it. SeedCurrencies walks
 * the list and hands each code to AddCurrency, which looks before it inserts, so a second run adds
 * only what is absent. The connection belongs to the caller, and a failed statement reaches it as
 * an exception.
 */
#include "server/Currencies.h"

namespace zorvan::server {

const std::vector<std::string_view>& IsoCurrencyCodes() {
  // Built on the first call and shared by later ones; the views point at string literals, so they
  // stay valid for the whole run.
  static const std::vector<std::string_view> codes = {
      "AED", "AFN", "ALL", "AMD", "ANG", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD", "BDT", "BGN", "BHD", "BIF",
      "BMD", "BND", "BOB", "BOV", "BRL", "BSD", "BTN", "BWP", "BYN", "BZD", "CAD", "CDF", "CHE", "CHF", "CHW", "CLF",
      "CLP", "CNY", "COP", "COU", "CRC", "CUC", "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD", "EGP", "ERN", "ETB",
      "EUR", "FJD", "FKP", "GBP", "GEL", "GHS", "GIP", "GMD", "GNF", "GTQ", "GYD", "HKD", "HNL", "HRK", "HTG", "HUF",
      "IDR", "ILS", "INR", "IQD", "IRR", "ISK", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KMF", "KPW", "KRW", "KWD",
      "KYD", "KZT", "LAK", "LBP", "LKR", "LRD", "LSL", "LYD", "MAD", "MDL", "MGA", "MKD", "MMK", "MNT", "MOP", "MRU",
      "MUR", "MVR", "MWK", "MXN", "MXV", "MYR", "MZN", "NAD", "NGN", "NIO", "NOK", "NPR", "NZD", "OMR", "PAB", "PEN",
      "PGK", "PHP", "PKR", "PLN", "PYG", "QAR", "RON", "RSD", "RUB", "RWF", "SAR", "SBD", "SCR", "SDG", "SEK", "SGD",
      "SHP", "SLE", "SLL", "SOS", "SRD", "SSP", "STN", "SVC", "SYP", "SZL", "THB", "TJS", "TMT", "TND", "TOP", "TRY",
      "TTD", "TWD", "TZS", "UAH", "UGX", "USD", "USN", "UYI", "UYU", "UYW", "UZS", "VED", "VES", "VND", "VUV", "WST",
      "XAF", "XAG", "XAU", "XBA", "XBB", "XBC", "XBD", "XCD", "XDR", "XOF", "XPD", "XPF", "XPT", "XSU", "XTS", "XUA",
      "XXX", "YER", "ZAR", "ZMW", "ZWL",
  };
  return codes;
}

// Tests the shape only, not the list: "ABC" passes although the list does not hold it, while "usd"
// and "EURO" fail.
bool IsCurrencyCode(std::string_view code) {
  if (code.size() != 3) return false;
  for (char c : code) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

bool AddCurrency(db::Connection& common, const std::string& code) {
  const auto found = common.Query("SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYCODE = ?", {code}, 1);
  if (!found.empty()) return false;
  common.Execute("INSERT INTO CURRENCY (CURRENCYCODE) VALUES (?)", {code});
  return true;
}

int SeedCurrencies(db::Connection& common) {
  // One transaction: all codes or none, and one sync instead of 181.
  const db::SqlDialect& dialect = common.Dialect();
  // Begins its own transaction, so the connection must not have one open already.
  common.Execute(dialect.BeginTransaction());
  int added = 0;
  try {
    for (const auto code : IsoCurrencyCodes()) {
      // Codes already stored are not counted: with all but three present, the result is 3.
      if (AddCurrency(common, std::string(code))) ++added;
    }
    common.Execute(dialect.CommitTransaction());
  } catch (...) {
    try {
      common.Execute(dialect.RollbackTransaction());
    } catch (const db::DbError&) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
  return added;
}

}  // namespace zorvan::server
