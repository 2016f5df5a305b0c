/*
 * Streams a batch of rows to the server through one COPY on the session's own connection. CopyRows
 * checks the shape of the batch, starts the copy, turns the values into lines gathered in a chunk,
 * hands each full chunk to libpq, then ends the stream and reads the outcome. Because it works on
 * the raw connection and not through the session's Run, it counts its own statistics and announces
 * its own wait to the watch.
 */
#include "db/PqCopy.h"

#include <charconv>
#include <optional>

#include "db/PqHandle.h"
#include "db/PqStatement.h"

namespace zorvan::db::pq {

namespace {

// Rows are handed to libpq in pieces of about this size.
constexpr std::size_t kCopyChunk = 1 << 16;

// The names go in as given, so any quoting they need must already be in them: t with columns a and
// b gives "COPY t (a, b) FROM STDIN".
std::string CopyText(std::string_view table, const std::vector<std::string>& columns) {
  std::string text = "COPY " + std::string(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) text += ", ";
    text += columns[i];
  }
  return text + ") FROM STDIN";
}

}  // namespace

void AppendCopyValue(std::string& line, const Value& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    // The longest 64-bit integer takes 20 characters with its sign, so the conversion cannot run
    // out of room and its error can be ignored.
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *integer);
    static_cast<void>(error);
    line.append(buffer, end);
  } else if (const auto* real = std::get_if<double>(&value)) {
    // The shortest text that reads back as the same double takes at most 24 characters.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *real);
    static_cast<void>(error);
    line.append(buffer, end);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    for (const char c : *text) {
      // An unescaped tab or newline would split the value into two columns or rows. The backslash
      // is doubled so that a text reading \N goes out as \\N and does not arrive as NULL.
      switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
      }
    }
  } else {
    line += "\\N";
  }
}

std::int64_t CopyRows(PqSession& session, std::string_view table, const std::vector<std::string>& columns,
                      const Params& values) {
  const std::string sql = CopyText(table, columns);
  PGconn* raw = session.Raw();
  if (raw == nullptr) throw DbError(E_POINTER, "08003", "the connection is not open", sql);
  // Testing for no columns first keeps the remainder from dividing by zero. Seven values for three
  // columns are refused before anything is sent; no values at all pass and copy no rows.
  if (columns.empty() || values.size() % columns.size() != 0)
    throw DbError(
        E_INVALIDARG, "07002",
        std::to_string(values.size()) + " values are no whole rows of " + std::to_string(columns.size()) + " columns",
        sql);
  StatementWatch::Waiting waiting(session.Watch(), StatementWatch::Kind::Statement);
  ConnectionStats& stats = session.Stats();
  ++stats.statements;
  ++stats.copies;
  // One wait for the server to take the stream, one for its end.
  stats.roundTrips += 2;
  ResultHandle started(Libpq().PQexec(raw, sql.c_str()));
  if (!started || Libpq().PQresultStatus(started.get()) != PGRES_COPY_IN) throw FailureOf(started.get(), raw, sql);
  started.reset();
  std::string chunk;
  chunk.reserve(kCopyChunk + 1024);
  bool sent = true;
  for (std::size_t i = 0; i < values.size() && sent; ++i) {
    AppendCopyValue(chunk, values[i]);
    // With three columns the values 0 and 1 are followed by a tab and value 2 by the newline that
    // ends the row.
    chunk += (i + 1) % columns.size() == 0 ? '\n' : '\t';
    if (chunk.size() >= kCopyChunk) {
      sent = Libpq().PQputCopyData(raw, chunk.data(), static_cast<int>(chunk.size())) == 1;
      chunk.clear();
    }
  }
  if (sent && !chunk.empty()) sent = Libpq().PQputCopyData(raw, chunk.data(), static_cast<int>(chunk.size())) == 1;
  // A stream that could not be sent whole is ended with a failure, so
  // that the server takes none of it.
  if (Libpq().PQputCopyEnd(raw, sent ? nullptr : "the rows could not be sent whole") != 1) sent = false;
  ResultHandle ended(Libpq().PQgetResult(raw));
  const bool copied = sent && ended && Libpq().PQresultStatus(ended.get()) == PGRES_COMMAND_OK;
  std::optional<DbError> failure;
  // Taken before the loop below replaces the result and further libpq calls can change the
  // connection's error text.
  if (!copied) failure = FailureOf(ended.get(), raw, sql);
  const std::int64_t rows = copied ? RowsChanged(ended.get()) : 0;
  // The results end with a null; a broken connection gives no more.
  while (ended && Libpq().PQstatus(raw) != CONNECTION_BAD) ended.reset(Libpq().PQgetResult(raw));
  // Raised only after the results are read out, since libpq takes no new statement while some are
  // pending.
  if (failure) throw *failure;
  return rows;
}

}  // namespace zorvan::db::pq
