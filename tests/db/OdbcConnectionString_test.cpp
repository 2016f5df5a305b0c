// Reading keys of ODBC connection strings and the options added for psqlODBC.
#include <gtest/gtest.h>

#include "db/OdbcConnectionString.h"

namespace zorvan::db {
namespace {

struct ValueCase {
  const char* connectionString;
  const char* key;
  const char* expected;  // nullptr: not set
};

TEST(OdbcConnectionString, FindsAKeyOfAnyCaseBracedOrNot) {
  // Blanks in a key are ignored, inner ones too, so " Comm Log " is found as CommLog; a braced
  // value comes back with its braces.
  const ValueCase cases[] = {
      {"Driver={PostgreSQL Unicode};Server=x;", "DRIVER", "{PostgreSQL Unicode}"},
      {"DSN=cat;uid=u", "Uid", "u"},
      {" Comm Log =1;", "CommLog", "1"},
      {"Driver={a;CommLog=1};Server=x", "CommLog", nullptr},  // inside a braced value
      {"Server=x;Database=y", "CommLog", nullptr},
      {"", "DSN", nullptr},
  };
  for (const auto& c : cases) {
    const auto value = ConnectionStringValue(c.connectionString, {c.key});
    if (c.expected == nullptr)
      EXPECT_FALSE(value.has_value()) << c.connectionString;
    else
      EXPECT_EQ(value.value_or("<none>"), c.expected) << c.connectionString;
  }
}

TEST(OdbcConnectionString, DriverLogsAreTurnedOffUnlessTheStringSetsThem) {
  EXPECT_EQ(WithoutDriverLogs("DSN=cat"), "DSN=cat;CommLog=0;Debug=0;");
  // CommLog keeps its 1 and only Debug is added; the semicolon already at the end is not doubled.
  EXPECT_EQ(WithoutDriverLogs("DSN=cat;CommLog=1;"), "DSN=cat;CommLog=1;Debug=0;");
  // B2 and b3 keep both options out, so only the closing semicolon is added.
  EXPECT_EQ(WithoutDriverLogs("DSN=cat;B2=1;b3=1"), "DSN=cat;B2=1;b3=1;");
  // The flag changes just the end of Protocol: 7.4-2 for false, 7.4-0 for true.
  EXPECT_EQ(WithPostgresDriverOptions("Driver={PostgreSQL Unicode}", false),
            "Driver={PostgreSQL Unicode};Protocol=7.4-2;CommLog=0;Debug=0;");
  EXPECT_EQ(WithPostgresDriverOptions("Driver={PostgreSQL Unicode};", true),
            "Driver={PostgreSQL Unicode};Protocol=7.4-0;CommLog=0;Debug=0;");
}

TEST(OdbcConnectionString, KnowsPsqlOdbcByItsDriverName) {
  EXPECT_TRUE(DriverNamesPostgres("Driver={PostgreSQL Unicode};Server=x"));
  EXPECT_TRUE(DriverNamesPostgres("driver=PostgreSQL ANSI"));
  EXPECT_FALSE(DriverNamesPostgres("Driver={ODBC Driver 18 for SQL Server};Server=x"));
  // A data source's name does not count, even one that reads postgres.
  EXPECT_FALSE(DriverNamesPostgres("DSN=postgres"));
}

}  // namespace
}  // namespace zorvan::db
