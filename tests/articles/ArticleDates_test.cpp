/*
 * Runs IsBmecatDate over one table of texts and checks its yes or no. A text has to pass twice, by
 * its form and by the calendar, so the table holds refusals of both kinds.
 */
#include <gtest/gtest.h>

#include <string>

#include "articles/ArticleDates.h"

namespace zorvan::articles {
namespace {

TEST(IsBmecatDate, TakesCalendarDatesInTheSchemasForm) {
  struct Case {
    const char* text;
    bool date;
  };
  // A century is a leap year only when 400 divides it, hence 2000-02-29 passes and 1900-02-29
  // fails. A time needs its seconds and a zone its minutes: T12:00 and +01 are refused, and +14:00
  // passes where +15:00 does not.
  const Case cases[] = {
      {"2024-01-01", true},          {"1999-12-31", true},          {"2024-02-29", true},
      {"2000-02-29", true},          {" 2024-01-01 ", true},        {"2024-01-01Z", true},
      {"2024-01-01+01:00", true},    {"2024-01-01-05:30", true},    {"2024-01-01+14:00", true},
      {"2024-01-01T15:44:12", true}, {"2024-01-01T00:00:00.5", true}, {"2024-01-01T23:59:59Z", true},
      // Not a calendar date.
      {"2024-13-45", false},         {"2024-00-10", false},         {"2024-04-31", false},
      {"2023-02-29", false},         {"1900-02-29", false},         {"0000-01-01", false},
      {"2024-01-00", false},
      // Not BMEcat's form.
      {"31.12.2023", false},         {"12/31/2023", false},         {"2024-1-5", false},
      {"20240101", false},           {"24-01-01", false},           {"2024-01-01 12:00", false},
      {"2024-01-01T25:00:00", false}, {"2024-01-01T12:00", false},  {"2024-01-01+15:00", false},
      {"2024-01-01+01", false},      {"2024-01-01x", false},        {"", false},
      {"soon", false},               {"2024-01-012024-02-01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBmecatDate(c.text), c.date) << "text: '" << c.text << "'";
}

}  // namespace
}  // namespace zorvan::articles
