// Rows sent by COPY on the libpq backend come back exactly as they went:
// texts with the characters COPY's text format escapes, UTF-8, NULL against
// the empty text, long texts across the pieces handed to libpq, the edges
// of the numbers. A refused batch raises with its state and leaves the
// session usable.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "db/PqCopy.h"
#include "db/PqSession.h"
#include "support/Backends.h"

namespace zorvan::db::pq {
namespace {

using testsupport::ScratchDatabase;
using testsupport::TestBackend;

class PqCopy : public ::testing::Test {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_POSTGRES(); }

  static PqSession Open(const ScratchDatabase& database) {
    ConnectionHandle connection(Libpq().PQconnectdb(database.connectionString().c_str()));
    EXPECT_EQ(Libpq().PQstatus(connection.get()), CONNECTION_OK) << Libpq().PQerrorMessage(connection.get());
    return PqSession(std::move(connection), StatementTimeouts{});
  }
};

TEST(PqCopyText, EscapesWhatTheTextFormatGivesAMeaning) {
  struct Case {
    Value value;
    const char* line;
  } cases[] = {
      {Value(), "\\N"},
      {Value(std::string()), ""},
      {Value("a\tb\nc\rd\\e"), "a\\tb\\nc\\rd\\\\e"},
      {Value("\\N"), "\\\\N"},
      {Value("Grüße 𝄞"), "Grüße 𝄞"},
      {Value(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
      {Value(0.1 + 0.2), "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    std::string line;
    AppendCopyValue(line, c.value);
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(PqCopy, RowsComeBackAsTheyWent) {
  ScratchDatabase database(TestBackend::PostgresLibpq);
  PqSession session = Open(database);
  session.Run("CREATE TABLE T (ID INTEGER PRIMARY KEY, N BIGINT, R DOUBLE PRECISION, S VARCHAR(200), L TEXT)", {}, 0,
              nullptr, false);
  std::string longText;
  while (longText.size() < 200000) longText += "\\\t\n\r€x";
  const std::vector<std::vector<Value>> rows = {
      {Value(std::int64_t{1}), Value(std::int64_t{0}), Value(0.0), Value(std::string()), Value()},
      {Value(std::int64_t{2}), Value(std::numeric_limits<std::int64_t>::max()), Value(0.1 + 0.2),
       Value("tab\there\nnewline\rreturn\\backslash"), Value("\\N is a text here")},
      {Value(std::int64_t{3}), Value(std::numeric_limits<std::int64_t>::min()), Value(-1e-300),
       Value("Grüße, 𝄞, ﬁ, \xE2\x80\x8B"), Value(longText)},
      {Value(std::int64_t{4}), Value(), Value(), Value(), Value(std::string())},
  };
  Params values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  EXPECT_EQ(CopyRows(session, "T", {"ID", "N", "R", "S", "L"}, values), 4);
  ResultSet read;
  session.Run("SELECT ID, N, R, S, L FROM T ORDER BY ID", {}, 0, &read, false);
  ASSERT_EQ(read.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t column = 0; column < rows[i].size(); ++column)
      EXPECT_EQ(read.rows[i][column], rows[i][column]) << "row " << i << ", column " << column;
  EXPECT_EQ(session.Stats().copies, 1u);
}

TEST_F(PqCopy, ARefusedBatchRaisesAndTheSessionGoesOn) {
  ScratchDatabase database(TestBackend::PostgresLibpq);
  PqSession session = Open(database);
  session.Run("CREATE TABLE T (ID INTEGER PRIMARY KEY, S VARCHAR(3))", {}, 0, nullptr, false);
  struct Case {
    Params values;
    const char* state;
  } cases[] = {
      {{Value(std::int64_t{1}), Value("abc"), Value(std::int64_t{1}), Value("def")}, "23505"},
      {{Value(std::int64_t{2}), Value("abcd")}, "22001"},
      {{Value(std::int64_t{3}), Value(2.5)}, ""},  // taken as the text "2.5"
  };
  for (const Case& c : cases) {
    if (*c.state == '\0') {
      EXPECT_EQ(CopyRows(session, "T", {"ID", "S"}, c.values), 1);
      continue;
    }
    try {
      CopyRows(session, "T", {"ID", "S"}, c.values);
      ADD_FAILURE() << "the batch was taken";
    } catch (const DbError& error) {
      EXPECT_EQ(error.sqlState(), c.state) << error.what();
      EXPECT_EQ(error.sql(), "COPY T (ID, S) FROM STDIN");
    }
  }
  ResultSet count;
  session.Run("SELECT COUNT(*) FROM T", {}, 0, &count, false);
  EXPECT_EQ(count.rows[0][0], Value(std::int64_t{1}));
  EXPECT_THROW(CopyRows(session, "T", {"ID", "S"}, {Value(std::int64_t{9})}), DbError);
}

}  // namespace
}  // namespace zorvan::db::pq
