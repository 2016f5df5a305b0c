// The message table: completeness, placeholders in both languages, fetching
// into bounded buffers, and the choice of language and locale number.
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/args.h>
#include <gtest/gtest.h>

#include "base/Messages.h"

namespace zorvan {
namespace {

// The printf conversions of a text, in order ("%%" is not a conversion).
std::vector<std::string> Placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '%') continue;
    // Both signs of "%%" are passed over, the second by this step and the first by the loop's own,
    // so "%%d" gives no conversion.
    if (pos + 1 < text.size() && text[pos + 1] == '%') {
      ++pos;
      continue;
    }
    // The conversion runs to the first of these letters, so width, precision and length stay part
    // of it: "%2.3f seconds" gives "%2.3f", and "%ld" gives "%ld" because 'l' is not in the set.
    const std::size_t end = text.find_first_of("sdifxuc", pos + 1);
    found.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos + 1));
    // A '%' with no conversion letter behind it is kept with the whole rest of the text, and
    // nothing is left to search.
    if (end == std::string::npos) break;
    pos = end;
  }
  return found;
}

// The lists are compared in order and in full spelling, so "%s %d" against "%d %s" fails, and so
// does "%2.3f" against "%f". A caller passes the same values in the same order whichever language
// is chosen.
TEST(MessageTable, EveryNumberHasBothTextsWithTheSamePlaceholders) {
  const auto& all = AllMessages();
  // The loops below would pass on an empty table without checking anything.
  ASSERT_FALSE(all.empty());
  std::set<int> seen;
  for (const auto& entry : all) {
    SCOPED_TRACE(entry.id);
    EXPECT_TRUE(seen.insert(entry.id).second) << "number entered twice";
    EXPECT_GE(entry.id, 101);
    // These two stop the test on a null pointer, because the checks below build strings from both
    // texts.
    ASSERT_NE(entry.english, nullptr);
    ASSERT_NE(entry.german, nullptr);
    EXPECT_STRNE(entry.english, "");
    EXPECT_STRNE(entry.german, "");
    EXPECT_EQ(Placeholders(entry.english), Placeholders(entry.german))
        << entry.english << " / " << entry.german;
  }
  // Strictly ascending order, each number against the one before it, which is why the index starts
  // at 1.
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].id, all[i].id);
}

// Every text works as a format with values of its placeholders' types.
TEST(MessageTable, EveryTextFormatsWithValuesOfItsPlaceholders) {
  for (const auto& entry : AllMessages()) {
    for (const char* text : {entry.english, entry.german}) {
      SCOPED_TRACE(text);
      // The count and types of the values depend on the text, so they are gathered at run time
      // instead of being written out as arguments.
      fmt::dynamic_format_arg_store<fmt::printf_context> values;
      for (const auto& holder : Placeholders(text)) {
        // The last character of a placeholder is its conversion letter: "%2.3f" takes the double,
        // "%s" the string.
        switch (holder.back()) {
          case 's': values.push_back(std::string("X")); break;
          case 'f': values.push_back(1.5); break;
          // The remaining conversions get a long, which serves "%d" and "%ld" alike.
          default: values.push_back(7L); break;
        }
      }
      std::string result;
      // fmt reports a text that does not fit its values by throwing, for example when a value is
      // missing.
      EXPECT_NO_THROW(result = fmt::vsprintf(fmt::string_view(text), values));
      // None of the values contains a percent sign, so a directive found here would be one that
      // was left unfilled.
      EXPECT_EQ(result.find("%s"), std::string::npos) << result;
      EXPECT_EQ(result.find("%d"), std::string::npos) << result;
    }
  }
}

// Checks one direction only: 101 to 231 are 131 numbers, less the 8 left out makes 123 that must
// be present. Further numbers in the table do not fail the test.
TEST(MessageTable, HoldsEveryNumberTheProgramUses) {
  std::set<int> expected;
  for (int id = 101; id <= 231; ++id) expected.insert(id);
  // Numbers the run-control table leaves out.
  for (int unused : {128, 166, 169, 170, 190, 203, 227, 228}) expected.erase(unused);
  std::set<int> present;
  for (const auto& entry : AllMessages()) present.insert(entry.id);
  // A missing number does not end the loop, so one run lists all of them.
  for (int id : expected) EXPECT_TRUE(present.count(id)) << id;
}

// Expected wording of one message. A null German text means that only the English one is compared.
struct FixedText {
  int id;
  const char* english;
  const char* german;
};

TEST(MessageTable, FixedWordsOfTheLogInBothLanguages) {
  const FixedText cases[] = {
      {103, "The log file %s could not be opened. The run goes on without a log.",
       "Die Protokolldatei %s konnte nicht geöffnet werden. Der Lauf wird ohne Protokoll fortgesetzt."},
      {133, "%d:%d Error Code (%d) : %s", "%d:%d Fehlercode (%d) : %s"},
      {181, "STARTED", "GESTARTET"},
      {182, "BMECat upload file : %s", "Hochgeladene BMECat_Datei: %s"},
      {191, "END", "ENDE"},
      {199, "Elapsed time : %2.3f seconds.", "Vergangene Zeit: %2.3f Sekunden."},
      {215, "Errors", "Fehler"},
      {216, "Errors and Warnings", "Fehler und Warnungen"},
      {217, "Errors, Warnings and Info", "Fehler, Warnungen und Info"},
      {219, "ERROR", "FEHLER"},
      {220, "WARNING", "WARNUNG"},
      {221, "INFO", "INFO"},
      {125, "T_NEW_CATALOG is illegal. Catalog already uploaded.", nullptr},
      {126, "Query '%s' is failed.", nullptr},
      {144, "The Product '%s' already exist in the catalog '%ld' for the Supplier '%s'.", nullptr},
      {194, "Error in validaing xml file.", nullptr},
  };
  const MessageTable english(Language::English);
  const MessageTable german(Language::German);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(english.Text(c.id), c.english);
    if (c.german != nullptr) {
      EXPECT_EQ(german.Text(c.id), c.german);
    }
  }
}

// Covers zero, a negative number, the one just below the lowest number (100) and numbers far above
// the range. The lookup has to answer with an empty text, not fail.
TEST(MessageTable, UnknownNumberGivesTheEmptyText) {
  const MessageTable table(Language::German);
  for (int id : {0, 100, 99999, 100000, -5}) EXPECT_EQ(table.Text(id), "") << id;
}

// The capacity includes the terminator: "STARTED" has seven characters and needs 8, a capacity of
// 7 leaves "STARTE", and 1 leaves room for the terminator alone.
TEST(LoadMessage, CutsToTheBufferWithItsTerminator) {
  const MessageTable english(Language::English);
  struct Case {
    std::size_t capacity;
    std::string expected;
  };
  const Case cases[] = {
      {100, "STARTED"}, {8, "STARTED"}, {7, "STARTE"}, {2, "S"}, {1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    // Four marker bytes lie behind the stated capacity, so a write past it would show.
    std::vector<char> buffer(c.capacity + 4, 'Z');
    const std::size_t copied = LoadMessage(english, 181, buffer.data(), c.capacity);
    // The returned count leaves out the terminator. Reading the buffer back as a C string then
    // shows that the terminator is in place.
    EXPECT_EQ(copied, c.expected.size());
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    // Nothing written past the capacity.
    for (std::size_t i = c.capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'Z');
  }
}

TEST(LoadMessage, NoTextOrNoRoomGivesZero) {
  const MessageTable english(Language::English);
  char buffer[16] = "untouched";
  // With an unknown number the buffer is still emptied, so its earlier content cannot be taken for
  // the message.
  EXPECT_EQ(LoadMessage(english, 100000, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");
  // At capacity 0 there is no room even for a terminator, so the byte must stay as it was.
  char single = 'Z';
  EXPECT_EQ(LoadMessage(english, 181, &single, 0), 0u);
  EXPECT_EQ(single, 'Z');
  // A null buffer gives zero even though the stated capacity is 10.
  EXPECT_EQ(LoadMessage(english, 181, nullptr, 10), 0u);
}

TEST(LoadMessage, NeverCutsInsideACharacter) {
  const MessageTable german(Language::German);
  // "&Info über zorvan...": the 'ü' is two bytes at offsets 6 and 7.
  char buffer[8];
  // Eight bytes leave seven for text. "&Info " takes six and the two bytes of 'ü' would need
  // eight, so the cut moves back to six.
  EXPECT_EQ(LoadMessage(german, 101, buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer), "&Info ");
  char wider[9];
  // One byte more is enough: six, two for 'ü' and the terminator make nine.
  EXPECT_EQ(LoadMessage(german, 101, wider, sizeof wider), 8u);
  EXPECT_EQ(std::string(wider), "&Info \xC3\xBC");
}

TEST(LoadMessage, WideCapacityCountsUtf16Units) {
  const MessageTable german(Language::German);
  // Seven units of "&Info über" fit a wide buffer of eight: "&Info ü".
  EXPECT_EQ(LoadMessage(german, 101, 8), "&Info \xC3\xBC");
  // Six units remain beside the terminator and 'ü' would be the seventh. The results are UTF-8
  // although the capacity counts UTF-16 units.
  EXPECT_EQ(LoadMessage(german, 101, 7), "&Info ");
  EXPECT_EQ(LoadMessage(german, 101, 1), "");
  EXPECT_EQ(LoadMessage(german, 101, 0), "");
  // A capacity larger than the text returns it whole.
  EXPECT_EQ(LoadMessage(german, 101, 512), german.Text(101));
}

// A locale name with the message language and the locale number expected for it.
struct LocaleCase {
  const char* locale;
  Language language;
  int lcid;
};

// The two answers are independent: "fr_FR" has its own number but English texts, since only the
// language "de" gives German. The language code must match as a whole, so "dex_DE" is not German.
// Codeset and "@euro" change nothing, a hyphen works like the underscore, and an unknown territory
// falls back to the language's default, as "de_XX" does to 1031.
TEST(Locale, LanguageAndNumberOfALocaleName) {
  const LocaleCase cases[] = {
      {"de_DE.UTF-8", Language::German, 1031},  {"de_DE", Language::German, 1031},
      {"de_AT.UTF-8", Language::German, 3079},  {"de_CH.utf8", Language::German, 2055},
      {"de_LU", Language::German, 4103},        {"de_DE@euro", Language::German, 1031},
      {"de", Language::German, 1031},           {"de_BE.UTF-8", Language::German, 1031},
      {"en_US.UTF-8", Language::English, 1033}, {"en_GB.UTF-8", Language::English, 2057},
      {"en_AU", Language::English, 3081},       {"fr_FR.UTF-8", Language::English, 1036},
      {"fr_CA", Language::English, 3084},       {"it_IT", Language::English, 1040},
      {"es_ES.UTF-8", Language::English, 3082}, {"nl_NL", Language::English, 1043},
      {"ja_JP.UTF-8", Language::English, 1041}, {"C", Language::English, 1033},
      {"C.UTF-8", Language::English, 1033},     {"POSIX", Language::English, 1033},
      {"", Language::English, 1033},            {"xx_YY", Language::English, 1033},
      {"dex_DE", Language::English, 1033},
      // Locales and languages ICU knows: a language alone stands for its
      // most spoken territory, a territory without a locale number for none.
      {"fr_MC", Language::English, 6156},       {"pt_BR", Language::English, 1046},
      {"nb_NO", Language::English, 1044},       {"zh_TW", Language::English, 1028},
      {"zh", Language::English, 2052},          {"ja", Language::English, 1041},
      {"sr", Language::English, 10266},         {"de_XX", Language::German, 1031},
      {"en_XX.UTF-8", Language::English, 1033}, {"en-GB", Language::English, 2057},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(LanguageFromLocaleName(c.locale), c.language);
    EXPECT_EQ(LocaleIdFromLocaleName(c.locale), c.lcid);
  }
}

// Sets the three locale variables for one test and puts them back afterwards.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      // The value is copied into a string because a later setenv may invalidate the pointer from
      // getenv. An unset variable is kept as nullopt, apart from one that is set but empty.
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  // Runs after a failed assertion too, so later tests find the environment as it was. The entries
  // of saved_ stand in the order of kNames, the order in which SetUp read them.
  void TearDown() override {
    for (std::size_t i = 0; i < 3; ++i) {
      if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
      else unsetenv(kNames[i]);
    }
  }
  // A null pointer unsets the variable while "" sets it to an empty value, so a test can tell the
  // two apart.
  static void Set(const char* all, const char* messages, const char* lang) {
    const char* values[] = {all, messages, lang};
    for (std::size_t i = 0; i < 3; ++i) {
      if (values[i]) setenv(kNames[i], values[i], 1);
      else unsetenv(kNames[i]);
    }
  }
  // Listed in order of precedence, the strongest first. SetUp, TearDown and Set all rely on the
  // same positions.
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

// An empty variable counts as unset: with "", "" and "de_DE.UTF-8" the last one decides. "C" is
// not empty, so it wins over a German LANG and gives English with 1033.
TEST_F(LocaleEnvironment, FirstNonEmptyVariableWins) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    Language language;
    int lcid;
  };
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", Language::German, 1031},
      {nullptr, nullptr, "en_GB.UTF-8", Language::English, 2057},
      {"en_US.UTF-8", nullptr, "de_DE.UTF-8", Language::English, 1033},
      {"de_AT.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Language::German, 3079},
      {nullptr, "de_CH.UTF-8", "en_US.UTF-8", Language::German, 2055},
      {"", "", "de_DE.UTF-8", Language::German, 1031},
      {"", "fr_FR.UTF-8", "de_DE.UTF-8", Language::English, 1036},
      {nullptr, nullptr, nullptr, Language::English, 1033},
      {"C", nullptr, "de_DE.UTF-8", Language::English, 1033},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    // Sets or unsets all three variables in each round, so nothing of the previous case remains.
    Set(c.all, c.messages, c.lang);
    EXPECT_EQ(LanguageFromEnvironment(), c.language);
    EXPECT_EQ(LocaleIdFromEnvironment(), c.lcid);
  }
}

}  // namespace
}  // namespace zorvan
