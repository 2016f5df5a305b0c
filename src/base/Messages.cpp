#include "base/Messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <unicode/uloc.h>

#include "base/Unicode.h"

namespace zorvan {
namespace {

// The table, assembled from every messages/*.inc and sorted once by number.
std::vector<MessageEntry> BuildTable() {
  std::vector<MessageEntry> entries = {
#include "AllMessageParts.inc"
  };
  // The binary search in FindEntry depends on this order. Being stable, the sort leaves entries of
  // equal number in the order they were included, and the first of them is the one found.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const MessageEntry& a, const MessageEntry& b) { return a.id < b.id; });
  return entries;
}

const MessageEntry* FindEntry(int id) {
  const auto& table = AllMessages();
  auto it = std::lower_bound(table.begin(), table.end(), id,
                             [](const MessageEntry& entry, int wanted) { return entry.id < wanted; });
  // lower_bound gives the first entry not below the number, so a gap in the numbering lands on a
  // higher entry and must be told apart from a hit.
  if (it == table.end() || it->id != id) return nullptr;
  return &*it;
}

// The locale name of the user: LC_ALL, LC_MESSAGES, LANG, first non-empty wins.
std::string_view LocaleFromEnvironment() {
  // A variable that is set but empty is passed over like an unset one, so LC_ALL="" still lets
  // LANG decide.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The view points into the environment's own storage and holds only until that variable is
    // changed.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// "de_DE.UTF-8@euro" -> language "de", territory "DE".
void SplitLocale(std::string_view locale, std::string_view& language, std::string_view& territory) {
  // The encoding and modifier go first, so that a hyphen in "UTF-8" is never taken for the
  // separator: "C.UTF-8" gives the language "C" and no territory.
  locale = locale.substr(0, locale.find_first_of(".@"));
  const auto sep = locale.find_first_of("_-");
  language = locale.substr(0, sep);
  territory = sep == std::string_view::npos ? std::string_view{} : locale.substr(sep + 1);
}

// The Windows locale number ICU knows for a locale name, when it names one
// locale and not a language as a whole (a language's number has no
// sublanguage, 0, or the one of "any territory", 0x1F); 0 otherwise.
int SpecificLocaleId(const std::string& name) {
  const auto id = static_cast<int>(uloc_getLCID(name.c_str()));
  const int sublanguage = (id >> 10) & 0x3F;
  return sublanguage != 0 && sublanguage != 0x1F ? id : 0;
}

// The language as ICU's likely subtags complete it ("en" -> "en_Latn_US",
// "sr" -> "sr_Cyrl_RS"); empty when ICU knows nothing of it.
std::string LikelyLocale(const std::string& language) {
  char likely[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(language.c_str(), likely, sizeof likely, &status);
  return U_FAILURE(status) ? std::string() : std::string(likely);
}

// The territory of a locale name ("en_Latn_US" -> "US").
std::string TerritoryOf(const std::string& locale) {
  char territory[ULOC_COUNTRY_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getCountry(locale.c_str(), territory, sizeof territory, &status);
  return U_FAILURE(status) ? std::string() : std::string(territory);
}

constexpr int kDefaultLocaleId = 1033;

}  // namespace

// The static is initialized once, even when threads make the first call together. Pointers from
// FindEntry stay valid because the vector never changes afterwards.
const std::vector<MessageEntry>& AllMessages() {
  static const std::vector<MessageEntry> table = BuildTable();
  return table;
}

std::string MessageTable::Text(int id) const {
  const MessageEntry* entry = FindEntry(id);
  if (entry == nullptr) return {};
  // An unknown number has already given an empty text; every language but German reads the English
  // one.
  return language_ == Language::German ? entry->german : entry->english;
}

std::size_t LoadMessage(const MessageTable& table, int number, char* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  const std::string text = table.Text(number);
  // Never ends inside a UTF-8 sequence.
  const std::size_t length = PrefixWithinBytes(text, capacity - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length;
}

std::string LoadMessage(const MessageTable& table, int number, std::size_t capacityUnits) {
  if (capacityUnits == 0) return {};
  const std::string text = table.Text(number);
  return text.substr(0, PrefixWithinUnits(text, capacityUnits - 1));
}

Language LanguageFromLocaleName(std::string_view locale) {
  std::string_view language, territory;
  SplitLocale(locale, language, territory);
  return language == "de" ? Language::German : Language::English;
}

int LocaleIdFromLocaleName(std::string_view locale) {
  std::string_view language, territory;
  SplitLocale(locale, language, territory);
  if (language.empty() || language == "C" || language == "POSIX") return kDefaultLocaleId;
  // The locale as named; else the language in the territory where it is
  // mostly spoken, as ICU's likely subtags have it (en: US, de: DE), with
  // its script when the territory alone names no locale (sr: Cyrillic).
  const std::string languageName(language);
  if (!territory.empty()) {
    if (const int id = SpecificLocaleId(languageName + "_" + std::string(territory))) return id;
  }
  const std::string likely = LikelyLocale(languageName);
  const std::string mainTerritory = TerritoryOf(likely);
  if (mainTerritory.empty()) return kDefaultLocaleId;
  if (const int id = SpecificLocaleId(languageName + "_" + mainTerritory)) return id;
  if (const int id = SpecificLocaleId(likely)) return id;
  return kDefaultLocaleId;
}

Language LanguageFromEnvironment() { return LanguageFromLocaleName(LocaleFromEnvironment()); }

int LocaleIdFromEnvironment() { return LocaleIdFromLocaleName(LocaleFromEnvironment()); }

}  // namespace zorvan
