/*
 * Checks that a text is a real calendar date, optionally with a time of day and a time zone, and
 * returns only yes or no. The helpers share one position, which each moves past what it
 * recognises, so they have to run in the order of the text. After a failure the position may
 * already have moved, and the check ends there. Text left over at the end also fails.
 */
#include "articles/ArticleDates.h"

#include <cstddef>

namespace zorvan::articles {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `pos` into `value`.
bool Digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  // The position never passes the end, so this subtraction cannot wrap.
  if (text.size() - pos < count) return false;
  value = 0;
  for (std::size_t end = pos + count; pos < end; ++pos) {
    if (!IsDigit(text[pos])) return false;
    value = value * 10 + (text[pos] - '0');
  }
  return true;
}

bool Literal(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table, so the caller has to check 1 to 12 first.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool TimeOfDay(std::string_view text, std::size_t& pos) {
  int hour = 0, minute = 0, second = 0;
  if (!Digits(text, pos, 2, hour) || !Literal(text, pos, ':') || !Digits(text, pos, 2, minute) ||
      !Literal(text, pos, ':') || !Digits(text, pos, 2, second))
    return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (pos == start) return false;
  }
  return true;
}

bool TimeZone(std::string_view text, std::size_t& pos) {
  if (Literal(text, pos, 'Z')) return true;
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return false;
  ++pos;
  int hour = 0, minute = 0;
  if (!Digits(text, pos, 2, hour) || !Literal(text, pos, ':') || !Digits(text, pos, 2, minute)) return false;
  // The largest offset is 14:00: +13:59 and +14:00 pass, +14:01 does not.
  return hour < 14 ? minute <= 59 : hour == 14 && minute == 0;
}

}  // namespace

bool IsBmecatDate(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  const std::string_view date = text.substr(begin, end - begin);

  std::size_t pos = 0;
  int year = 0, month = 0, day = 0;
  if (!Digits(date, pos, 4, year) || !Literal(date, pos, '-') || !Digits(date, pos, 2, month) ||
      !Literal(date, pos, '-') || !Digits(date, pos, 2, day))
    return false;
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  if (pos < date.size() && date[pos] == 'T') {
    ++pos;
    if (!TimeOfDay(date, pos)) return false;
  }
  // A zone may also follow the date directly, as in 2024-02-29Z.
  if (pos < date.size() && !TimeZone(date, pos)) return false;
  return pos == date.size();
}

}  // namespace zorvan::articles
