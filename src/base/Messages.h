#pragma once
// The numbered message table, English and German, compiled into the program.
// Entries live in src/base/messages/*.inc, one file per subsystem, each line
//   {NUMBER, "English text", "German text"},
// with exactly the same printf placeholders, in the same order, in both texts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/printf.h>

namespace zorvan {

enum class Language { English, German };

struct MessageEntry {
  int id;
  const char* english;
  const char* german;
};

// Every entry of the table, in ascending number order.
const std::vector<MessageEntry>& AllMessages();

// The user's language from LC_ALL, LC_MESSAGES, LANG (in that order, first
// non-empty wins): German for every de_* locale, English otherwise.
Language LanguageFromEnvironment();

// The Windows locale number of the user's locale (en_US 1033, de_DE 1031,
// en_GB 2057, ...), for the help file name.
int LocaleIdFromEnvironment();

// The same decisions for one locale name ("de_AT.UTF-8", "C", ...).
Language LanguageFromLocaleName(std::string_view locale);
int LocaleIdFromLocaleName(std::string_view locale);

class MessageTable {
 public:
  explicit MessageTable(Language language) : language_(language) {}
  Language language() const { return language_; }
  // The text of message `id` in this table's language; the empty text when
  // there is no such message.
  std::string Text(int id) const;

 private:
  Language language_;
};

// Copies the text of message `number` into `buffer` of `capacity` bytes,
// terminated, cut at a character boundary so that it fits with its terminator.
// Returns the number of bytes copied; 0 (and the empty text) when the number has
// no text or the buffer has no room.
std::size_t LoadMessage(const MessageTable& table, int number, char* buffer, std::size_t capacity);
// The same for a wide buffer of `capacityUnits` UTF-16 units: the text, cut at
// a character boundary to at most capacityUnits - 1 units.
std::string LoadMessage(const MessageTable& table, int number, std::size_t capacityUnits);

// printf-style formatting, type-safe (fmt::sprintf); never a raw varargs call.
template <typename... Args>
std::string FormatText(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return std::string(format);
  } else {
    return fmt::sprintf(format, args...);
  }
}

}  // namespace zorvan
