// The measurements of the benchmark that are not a run of zorvan itself:
//
//   bench-tool parse FILE
//       reads the document with the upload's own parser (libxml2's SAX2 push
//       parser, the same options and block size) and empty handlers; prints
//       "parse_seconds=S".
//   bench-tool sqlite-insert LOADED_DB EMPTY_DB
//       reads every catalog table of a loaded SQLite database and inserts its
//       rows into an empty database of the same schema with prepared
//       statements in one transaction; prints "insert_seconds=S" (the inserts
//       and the commit only) and "insert_rows=N".
//   bench-tool tables
//       prints the catalog tables, referenced tables first.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bmecat/XmlParser.h"
#include "server/schema/Tables.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// SAX callbacks that do nothing: the parser still does all of its own work
// (namespaces, attributes, text), the program's handlers none.
void NoStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
             const xmlChar**) {}
void NoEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void NoText(void*, const xmlChar*, int) {}

int Parse(const std::string& path) {
  zorvan::bmecat::PrepareXmlParsing();
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = NoStart;
  sax.endElementNs = NoEnd;
  sax.characters = NoText;
  int owner = 0;
  auto start = Clock::now();
  zorvan::bmecat::XmlPushParser parser(sax, &owner, path);
  if (!parser.Valid()) throw std::runtime_error("the parser cannot be made");
  std::string failure;
  parser.OnError([&failure](const xmlError& error) {
    if (error.level >= XML_ERR_ERROR && failure.empty()) failure = error.message ? error.message : "error";
  });
  zorvan::bmecat::FeedResult fed = zorvan::bmecat::FeedFile(path, parser, {});
  double seconds = SecondsSince(start);
  if (fed.outcome != zorvan::bmecat::FeedOutcome::Completed || parser.Failed())
    throw std::runtime_error("cannot parse " + path + ": " + (failure.empty() ? fed.systemError : failure));
  std::printf("parse_seconds=%.3f\n", seconds);
  return 0;
}

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, SqliteCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

Database OpenDatabase(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path + ": " + sqlite3_errstr(rc));
  return db;
}

void Check(sqlite3* db, int rc, std::string_view what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

Statement Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  Check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr), sql);
  return Statement(raw);
}

void Exec(sqlite3* db, const std::string& sql) { Check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), sql); }

// One table's rows, read before the clock starts.
struct TableRows {
  std::string insert;
  int columns = 0;
  std::vector<std::vector<sqlite3_value*>> rows;
  ~TableRows() {
    for (auto& row : rows)
      for (sqlite3_value* value : row) sqlite3_value_free(value);
  }
};

int SqliteInsert(const std::string& loadedPath, const std::string& emptyPath) {
  Database loaded = OpenDatabase(loadedPath, SQLITE_OPEN_READONLY);
  Database target = OpenDatabase(emptyPath, SQLITE_OPEN_READWRITE);
  // The same settings as the program's connection.
  Exec(target.get(), "PRAGMA foreign_keys = ON");
  std::vector<std::unique_ptr<TableRows>> tables;
  for (const zorvan::server::TableDef* table : zorvan::server::TablesOf(zorvan::server::DatabasePart::Catalog)) {
    auto rows = std::make_unique<TableRows>();
    Statement select = Prepare(loaded.get(), "SELECT * FROM " + table->name);
    rows->columns = sqlite3_column_count(select.get());
    std::string names, marks;
    for (int i = 0; i < rows->columns; ++i) {
      names += std::string(i ? ", " : "") + sqlite3_column_name(select.get(), i);
      marks += i ? ", ?" : "?";
    }
    rows->insert = "INSERT INTO " + table->name + " (" + names + ") VALUES (" + marks + ")";
    for (;;) {
      int rc = sqlite3_step(select.get());
      if (rc == SQLITE_DONE) break;
      Check(loaded.get(), rc, "reading " + table->name);
      std::vector<sqlite3_value*> row;
      for (int i = 0; i < rows->columns; ++i) row.push_back(sqlite3_value_dup(sqlite3_column_value(select.get(), i)));
      rows->rows.push_back(std::move(row));
    }
    tables.push_back(std::move(rows));
  }
  // Rows the set-up seeded are not part of the measurement.
  Exec(target.get(), "PRAGMA foreign_keys = OFF");
  for (const zorvan::server::TableDef* table : zorvan::server::TablesOf(zorvan::server::DatabasePart::Catalog))
    Exec(target.get(), "DELETE FROM " + table->name);
  Exec(target.get(), "PRAGMA foreign_keys = ON");

  std::size_t total = 0;
  auto start = Clock::now();
  Exec(target.get(), "BEGIN IMMEDIATE");
  for (const auto& table : tables) {
    Statement insert = Prepare(target.get(), table->insert);
    for (const auto& row : table->rows) {
      for (int i = 0; i < table->columns; ++i)
        Check(target.get(), sqlite3_bind_value(insert.get(), i + 1, row[static_cast<std::size_t>(i)]), table->insert);
      Check(target.get(), sqlite3_step(insert.get()), table->insert);
      sqlite3_reset(insert.get());
      ++total;
    }
  }
  Exec(target.get(), "COMMIT");
  double seconds = SecondsSince(start);
  std::printf("insert_seconds=%.3f\ninsert_rows=%zu\n", seconds, total);
  return 0;
}

int Tables() {
  for (const zorvan::server::TableDef* table : zorvan::server::TablesOf(zorvan::server::DatabasePart::Catalog))
    std::printf("%s\n", table->name.c_str());
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench-tool parse FILE\n"
               "       bench-tool sqlite-insert LOADED_DB EMPTY_DB\n"
               "       bench-tool tables\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "parse") return Parse(args[1]);
    if (args.size() == 3 && args[0] == "sqlite-insert") return SqliteInsert(args[1], args[2]);
    if (args.size() == 1 && args[0] == "tables") return Tables();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench-tool: %s\n", error.what());
    return 1;
  }
  return Usage();
}
