// A table's snapshot answers a look-up the database would answer the same:
// nothing where no row can match, and of a table whose new rows wait, the
// one row the run inserted that matches exactly what is asked. Rows read
// from the database, and rows that may match for some collation (case,
// trailing blanks, texts outside ASCII), leave the look-up to the database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/LookupCache.h"

namespace zorvan::db {
namespace {

LookupCache::Shape Numbered(std::string_view sql, std::uint64_t number) {
  LookupCache::Shape shape = LookupCache::ShapeOfText(sql);
  shape.statementNumber = number;
  return shape;
}

struct Case {
  const char* table;   // its snapshot holds a row read and a row inserted
  const char* asked;
  bool answered;
  const char* answer;  // the id found; "" for the empty answer
};

TEST(LookupCacheSnapshot, OnlyTheRunsOwnExactRowOrCertainlyNothingIsAnswered) {
  const Case cases[] = {
      {"MANUFACTURER", "Neu Werke", true, "NeuWBe"},   // the run's own row, exactly
      {"MANUFACTURER", "Alt Werke", false, ""},        // the row read: the database answers
      {"MANUFACTURER", "neu werke", false, ""},        // another case
      {"MANUFACTURER", "Neu Werke ", false, ""},       // a trailing blank
      {"MANUFACTURER", "Andere Werke", true, ""},      // no row can match
      {"UNIT", "Neu Werke", false, ""},                // new rows of this table do not wait
      {"UNIT", "Andere Werke", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.asked);
    const std::string table = c.table;
    const bool manufacturer = table == "MANUFACTURER";
    const std::string key = manufacturer ? "MANUFACTURERID" : "UNITCODE";
    const std::string value = manufacturer ? "MANUFACTURERNAME" : "UNITDESCRIPTION";
    const std::string lookup = "SELECT " + key + " FROM " + table + " WHERE " + value + " = ?";
    const LookupCache::Shape asked = Numbered(lookup, 1);
    const LookupCache::Shape insert =
        Numbered("INSERT INTO " + table + " (" + key + ", " + value + ") VALUES (?, ?)", 2);
    LookupCache cache;
    ResultSet none;
    none.columns = {key};
    // The database answered the text once, which gives its columns.
    cache.Store(asked, lookup, {std::string("Erste Werke")}, 0, none);
    ResultSet read;
    read.columns = {key, value};
    read.rows = {{std::string("AltWBe"), std::string("Alt Werke")}};
    cache.StoreSnapshot(table, read, true);
    cache.AfterStatement(insert, {std::string("NeuWBe"), std::string("Neu Werke")});

    const ResultSet* answer = cache.FindInSnapshot(asked, {std::string(c.asked)});
    ASSERT_EQ(answer != nullptr, c.answered);
    if (answer == nullptr) continue;
    ASSERT_EQ(answer->columns, std::vector<std::string>{key});
    if (std::string(c.answer).empty()) {
      EXPECT_TRUE(answer->rows.empty());
    } else {
      ASSERT_EQ(answer->rows.size(), 1u);
      EXPECT_EQ(answer->rows[0], std::vector<Value>{std::string(c.answer)});
    }
  }
}

TEST(LookupCacheSnapshot, AnOwnRowBesideAnotherThatMayMatchIsLeftToTheDatabase) {
  const std::string lookup = "SELECT MANUFACTURERID FROM MANUFACTURER WHERE MANUFACTURERNAME = ?";
  const LookupCache::Shape asked = Numbered(lookup, 1);
  const LookupCache::Shape insert =
      Numbered("INSERT INTO MANUFACTURER (MANUFACTURERID, MANUFACTURERNAME) VALUES (?, ?)", 2);
  LookupCache cache;
  ResultSet none;
  none.columns = {"MANUFACTURERID"};
  cache.Store(asked, lookup, {std::string("Erste Werke")}, 0, none);
  ResultSet read;
  read.columns = {"MANUFACTURERID", "MANUFACTURERNAME"};
  cache.StoreSnapshot("MANUFACTURER", read, true);
  cache.AfterStatement(insert, {std::string("NeuWBe"), std::string("Neu Werke")});
  cache.AfterStatement(insert, {std::string("WeißBe"), std::string("Weiß Werke")});
  EXPECT_EQ(cache.FindInSnapshot(asked, {std::string("Neu Werke")}), nullptr);
}

}  // namespace
}  // namespace zorvan::db
