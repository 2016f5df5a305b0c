#pragma once
// Rows of look-ups by key (see KeyedRead), read once for the whole scope
// inside the run's transaction and kept true by the run's own writes, so
// that thousands of look-ups of products by number cost one statement.
//
// A look-up is answered from the kept rows only when the answer is certain:
// its key is ASCII, and either exactly one kept row has a key that no
// collation could tell apart from it other than by case or trailing blanks
// and that row's key is the same text, or no kept row has such a key and
// every kept key is ASCII. Anything else goes to the database.
//
// The kept rows stay as long as every write to a table the look-up reads is
// an update of the looked-up table by its identity whose columns are known:
// a column the rows answer takes the new value, and a compared column (the
// key, a scope column) must keep the value it has; any other write to those
// tables, a statement of unknown kind, a failure and the end of the
// transaction drop them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/Connection.h"
#include "db/KeyedRead.h"
#include "db/LookupCache.h"

namespace zorvan::db {

class KeyedSnapshots {
 public:
  // Runs the bulk text: false when it failed.
  using ReadRows = std::function<bool(std::string_view sql, const Params& params, std::size_t maxRows,
                                      ResultSet& rows)>;

  // The answer of the look-up `statementNumber` (a KeyedRead look-up with
  // `params`), or nullptr when the database must answer it.
  // `pages`: the dialect takes LIMIT, and the rows are read a page at a time.
  const ResultSet* Find(const KeyedRead& keyed, std::uint64_t statementNumber, const Params& params,
                        const ReadRows& read, bool pages);
  // The database's answer of such a look-up: it gives the answer's columns.
  void NoteAnswer(const KeyedRead& keyed, std::uint64_t statementNumber, const ResultSet& result);
  // After a statement that was not answered here or from the cache.
  void AfterStatement(const LookupCache::Shape& shape, const Request* request, const Params& params);
  void Clear();

  // Look-ups of one description before its rows are read: a small update
  // is not worth reading the whole scope.
  static constexpr std::size_t kLookupsBeforeRead = 64;
  // Rows kept at most; a larger scope is looked up row by row.
  static constexpr std::size_t kMaxRows = 200000;
  // Reads of one description's rows in one connection at most.
  static constexpr int kReads = 4;
  // Rows of one page of the read.
  static constexpr std::size_t kPageRows = 20000;

 private:
  // The kept values of one column, row after row: numbers or texts.
  struct Column {
    bool texts = false;
    std::vector<std::int64_t> numbers;
    std::vector<std::string> words;
    std::vector<bool> nulls;
    Value At(std::size_t row) const;
    // False when the value is not of the column's kind.
    bool Set(std::size_t row, const Value& value);
    bool Push(const Value& value);
  };
  struct Snapshot {
    bool valid = false;
    Params scope;
    std::vector<std::string> columns;  // of the bulk's answer, the key first
    std::size_t identityColumn = 0;
    std::size_t rows = 0;
    std::vector<Column> values;  // by column
    // (hash of the folded key, row) and (identity, row), sorted: some 100
    // bytes a product with the values, against some 500 in maps of rows.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byFoldedKey;
    std::vector<std::pair<std::int64_t, std::uint32_t>> byIdentity;
    bool anyKeyNotAscii = false;
  };
  struct Described {
    std::size_t lookups = 0;
    int reads = 0;
    Snapshot snapshot;
  };
  // How a look-up's answer is made of the bulk's columns.
  struct AnswerShape {
    ResultSet empty;                    // the answer's columns, no rows
    std::vector<std::size_t> fromBulk;  // the bulk column of each answer column
    bool known = false;                 // every answer column is a bulk column
  };

  bool ReadSnapshot(const KeyedRead& keyed, Described& described, const Params& scope, const ReadRows& read,
                    bool pages);
  static bool StartColumns(const KeyedRead& keyed, Snapshot& snapshot, ResultSet& page);
  static bool AddRows(Snapshot& snapshot, ResultSet& page);
  bool KeepsAfterUpdate(const KeyedRead& keyed, Snapshot& snapshot, const std::vector<std::string>& columns,
                        const Params& params);
  const AnswerShape* ShapeOfAnswer(std::uint64_t statementNumber, const Snapshot& snapshot);

  std::unordered_map<const KeyedRead*, Described> snapshots_;
  std::unordered_map<std::uint64_t, ResultSet> answerColumns_;  // by statement number
  std::unordered_map<std::uint64_t, AnswerShape> answerShapes_;
  ResultSet answer_;
};

}  // namespace zorvan::db
