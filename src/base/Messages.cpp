/*
 * Finds message texts by number in one sorted table and picks the language and locale number from
 * a locale name. The table is built on first use and only read afterwards; both LoadMessage forms
 * take their text from it and shorten it to the caller's capacity, one counting bytes, the other
 * UTF-16 units. The locale functions share one splitting step, so language and locale number are
 * judged from the same parts of the name.
 */
#include "base/Messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/BoundedText.h"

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

struct LocaleNumber {
  const char* language;
  const char* territory;  // "" for the language's main locale
  int lcid;
};

// Windows locale numbers of the common locales; the entry with an empty
// territory stands for the language when its territory is not listed.
constexpr LocaleNumber kLocaleNumbers[] = {
    {"en", "", 1033},   {"en", "US", 1033}, {"en", "GB", 2057}, {"en", "AU", 3081},
    {"en", "CA", 4105}, {"en", "NZ", 5129}, {"en", "IE", 6153}, {"en", "ZA", 7177},
    {"en", "IN", 16393},
    {"de", "", 1031},   {"de", "DE", 1031}, {"de", "CH", 2055}, {"de", "AT", 3079},
    {"de", "LU", 4103}, {"de", "LI", 5127},
    {"fr", "", 1036},   {"fr", "FR", 1036}, {"fr", "BE", 2060}, {"fr", "CA", 3084},
    {"fr", "CH", 4108}, {"fr", "LU", 5132},
    {"it", "", 1040},   {"it", "IT", 1040}, {"it", "CH", 2064},
    {"es", "", 3082},   {"es", "ES", 3082}, {"es", "MX", 2058},
    {"nl", "", 1043},   {"nl", "NL", 1043}, {"nl", "BE", 2067},
    {"pt", "", 2070},   {"pt", "PT", 2070}, {"pt", "BR", 1046},
    {"sv", "", 1053},   {"sv", "SE", 1053}, {"sv", "FI", 2077},
    {"da", "", 1030},   {"nb", "", 1044},   {"nn", "", 2068},   {"no", "", 1044},
    {"fi", "", 1035},   {"pl", "", 1045},   {"cs", "", 1029},   {"sk", "", 1051},
    {"hu", "", 1038},   {"ro", "", 1048},   {"bg", "", 1026},   {"hr", "", 1050},
    {"sl", "", 1060},   {"sr", "", 2074},   {"el", "", 1032},   {"tr", "", 1055},
    {"ru", "", 1049},   {"uk", "", 1058},   {"et", "", 1061},   {"lv", "", 1062},
    {"lt", "", 1063},   {"is", "", 1039},   {"ga", "", 2108},   {"ca", "", 1027},
    {"he", "", 1037},   {"ar", "", 1025},   {"ja", "", 1041},   {"ko", "", 1042},
    {"zh", "", 2052},   {"zh", "CN", 2052}, {"zh", "TW", 1028}, {"zh", "HK", 3076},
    {"zh", "SG", 4100}, {"th", "", 1054},   {"vi", "", 1066},   {"id", "", 1057},
    {"ms", "", 1086},   {"hi", "", 1081},
};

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

// Returns the bytes written without the terminator. With "für" (4 bytes) and a capacity of 3, two
// bytes would end inside the "ü", so the cut moves back and "f" is stored.
std::size_t LoadMessage(const MessageTable& table, int number, char* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  const std::string text = table.Text(number);
  std::size_t length = std::min(text.size(), capacity - 1);
  // Never end inside a UTF-8 sequence: step back over continuation bytes.
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length;
}

// The capacity includes a terminator although none is stored: "für" with a capacity of 3 leaves
// room for 2 units and gives "fü".
std::string LoadMessage(const MessageTable& table, int number, std::size_t capacityUnits) {
  if (capacityUnits == 0) return {};
  const std::string text = table.Text(number);
  const std::size_t room = capacityUnits - 1;
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    // A character outside the basic plane takes 2 units, so it is left out whole when only one
    // remains.
    const std::size_t charUnits = Utf16Length(std::string_view(text).substr(pos, next - pos));
    if (units + charUnits > room) break;
    units += charUnits;
    pos = next;
  }
  return text.substr(0, pos);
}

Language LanguageFromLocaleName(std::string_view locale) {
  std::string_view language, territory;
  SplitLocale(locale, language, territory);
  return language == "de" ? Language::German : Language::English;
}

// Tries language and territory first, then the language's main locale, then the default: "de_CH"
// gives 2055, "de_BE" 1031, and an unlisted language 1033. The comparison is case-sensitive, so
// "de_ch" also ends at 1031.
int LocaleIdFromLocaleName(std::string_view locale) {
  std::string_view language, territory;
  SplitLocale(locale, language, territory);
  if (language.empty() || language == "C" || language == "POSIX") return kDefaultLocaleId;
  int languageDefault = 0;
  for (const auto& entry : kLocaleNumbers) {
    if (language != entry.language) continue;
    if (territory == entry.territory) return entry.lcid;
    // Only remembered, since a later row may still match the territory exactly. A name without a
    // territory has already returned at this row.
    if (*entry.territory == '\0') languageDefault = entry.lcid;
  }
  return languageDefault != 0 ? languageDefault : kDefaultLocaleId;
}

Language LanguageFromEnvironment() { return LanguageFromLocaleName(LocaleFromEnvironment()); }

int LocaleIdFromEnvironment() { return LocaleIdFromLocaleName(LocaleFromEnvironment()); }

}  // namespace zorvan
