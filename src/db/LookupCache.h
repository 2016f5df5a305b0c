#pragma once
// Answers of look-ups that only the run's own writes can change, kept inside
// a connection while its transaction runs: those of the tables whose rows the
// run looks up again and again (units, manufacturers, property groups,
// properties and their listed values, catalog nodes and product categories:
// see TableTraits). A SELECT is kept
// only when every table it reads is one of those; a write to a table drops
// every kept answer that read it, except that a new row leaves the answers of
// look-ups it certainly cannot match (below); any other statement, a
// failure, the start and the end of a transaction drop everything.
//
// A new row cannot change the answer of a look-up of one table whose WHERE
// clause is nothing but "column = ?" terms joined by AND when, for one of
// those columns, the insert gives a value that no collation takes as equal
// to the looked-up one (a different number, ASCII texts that differ other
// than in case or trailing blanks, or a NULL on either side).
//
// A connection may also keep a snapshot of a small kept table: all its rows,
// read inside the transaction, and the rows the run has inserted into it
// since. Such a look-up that no row of the snapshot can match (as above)
// certainly finds nothing, and is answered so without asking the database;
// any other goes to the database. The snapshot of a table is dropped by an
// update or delete of it, by an insert that does not give its columns, and
// with everything else.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/Connection.h"
#include "db/StatementTextHash.h"

namespace zorvan::db {

class LookupCache {
 public:
  // What a statement text does, decided once per text.
  struct Shape {
    enum Kind { KeptSelect, OtherSelect, Write, Other } kind = Other;
    std::vector<std::string> tables;  // KeptSelect: the tables read
    std::string written;              // Write: the table written
    bool writesKept = false;          // Write: of a table whose look-ups are kept
    const TableTraits* writtenTraits = nullptr;  // Write: what the SQL layer knows of it
    // KeptSelect of one table: the columns of its "column = ?" terms, in
    // the order of their values; Write: the columns an INSERT gives, in the
    // order of its values. Empty when the text is not of that form.
    std::vector<std::string> columns;
    // Not 0: a number that stands for the text in the keys of the answers
    // (given by a connection that never gives one number to two texts), so
    // that a look-up neither copies nor hashes the whole text.
    std::uint64_t statementNumber = 0;
  };
  static Shape ShapeOfText(std::string_view sql);
  // The same shape, from what the SQL layer says its statement does.
  static Shape ShapeOfWrite(const Request& request);

  // The same as below for a caller that keeps the statement's shape itself.
  const ResultSet* Find(const Shape& shape, std::string_view sql, const Params& params, std::size_t maxRows);
  void Store(const Shape& shape, std::string_view sql, const Params& params, std::size_t maxRows,
             const ResultSet& result);
  void AfterStatement(const Shape& shape, const Params& params = {});

  // The kept answer of the statement, or nullptr.
  const ResultSet* Find(std::string_view sql, const Params& params, std::size_t maxRows);
  // Keeps the answer when the statement is a look-up of the kept tables.
  void Store(std::string_view sql, const Params& params, std::size_t maxRows, const ResultSet& result);
  // After a statement that was not answered from the cache: a write drops the
  // answers of its table, anything else but a SELECT drops everything.
  void AfterStatement(std::string_view sql, const Params& params = {});
  void Clear();

  // Snapshots. The table whose snapshot could answer the look-up, when it
  // is a look-up of one table by "column = ?" terms; empty otherwise.
  static const std::string& SnapshotTable(const Shape& shape);
  // Whether a snapshot of the table should be read now: none is kept, and
  // the table has not been read that way too often already.
  bool WantsSnapshot(const std::string& table) const;
  // Whether the database has answered the text before (see FindInSnapshot).
  bool KnowsAnswerColumns(const Shape& shape) const;
  // Keeps the rows read for the table's snapshot; `complete` false (more
  // rows than kSnapshotRows) keeps none, and none is read again until the
  // snapshot would be dropped.
  void StoreSnapshot(const std::string& table, const ResultSet& rows, bool complete);
  // The empty answer of a look-up that no row of its table's snapshot can
  // match, or nullptr. Only for a text whose answer's columns are known
  // from an earlier answer of the database. Of a table whose new rows wait
  // (TableTraits::newRowsWait), a look-up that exactly one row the run
  // inserted matches with exactly the texts and numbers asked for, and no
  // other row may match, is answered with that row, when its insert gave
  // every column of the answer.
  const ResultSet* FindInSnapshot(const Shape& shape, const Params& params);
  // Rows a snapshot holds at most; a larger table is not kept that way.
  static constexpr std::size_t kSnapshotRows = 2000;
  // Times a table's snapshot is read in one connection at most.
  static constexpr int kSnapshotReads = 4;

  std::size_t Size() const { return entries_.size(); }

  // The tables a SELECT reads, upper case; empty when the text is not a
  // SELECT whose tables can all be named (for the tests).
  static std::vector<std::string> TablesRead(std::string_view sql);
  // The table an INSERT, UPDATE or DELETE writes, upper case; empty otherwise.
  static std::string TableWritten(std::string_view sql);
  // See Shape::columns (for the tests).
  static std::vector<std::string> LookedUpColumns(std::string_view sql);
  static std::vector<std::string> InsertedColumns(std::string_view sql);

 private:
  struct Entry {
    ResultSet result;
    std::vector<std::string> tables;
    std::vector<std::string> columns;  // Shape::columns of the look-up
    Params values;                     // its values, when it has columns
  };
  // Whether the inserted row (`shape` a Write with columns) certainly
  // leaves the answer of `entry` as it is.
  static bool RowCannotMatch(const Entry& entry, const Shape& shape, const Params& row) {
    return RowCannotMatch(entry.columns, entry.values, shape.columns, row);
  }
  static bool RowCannotMatch(const std::vector<std::string>& lookedUp, const Params& values,
                             const std::vector<std::string>& given, const Params& row);
  const Shape& ShapeOf(std::string_view sql);
  static std::string Key(const Shape& shape, std::string_view sql, const Params& params, std::size_t maxRows);

  // Rows under the names of their columns (upper case).
  struct Rows {
    std::vector<std::string> columns;
    std::vector<Params> rows;
  };
  struct Snapshot {
    bool complete = false;
    // The rows read, then those inserted since, each under the columns its
    // insert gave.
    std::vector<Rows> blocks;
    std::size_t rowsRead = 0;  // the first rows of the blocks, those read
  };
  void NoteSnapshotWrite(const Shape& shape, const Params& params);
  // The answer of `empty`'s columns from `row` (see FindInSnapshot), or nullptr.
  const ResultSet* AnswerFromRow(const ResultSet& empty, const Rows& block, const Params& row);
  static bool CertainlyMatches(const std::vector<std::string>& lookedUp, const Params& values,
                               const std::vector<std::string>& given, const Params& row);

  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, Snapshot> snapshots_;
  std::unordered_map<std::string, int> snapshotReads_;
  // The columns of each text's answers (by statement number), from the
  // database's first answer; the empty answer carries them too.
  std::unordered_map<std::uint64_t, ResultSet> emptyAnswers_;
  ResultSet rowAnswer_;  // the last answer from a snapshot's row
  // Texts are looked up without copying them.
  std::unordered_map<std::string, Shape, StatementTextHash, std::equal_to<>> shapes_;
};

}  // namespace zorvan::db
