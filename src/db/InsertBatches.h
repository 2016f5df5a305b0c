#pragma once
// Inserts whose new rows nobody reads back (prices, feature values,
// placements, references: the tables that grow with the catalog, see
// TableTraits), held by a connection and sent many rows to a statement. The
// rows of a table wait in the order they were written and go out, as one
// multi-row INSERT per batch, before any statement that names the table,
// before the transaction ends, when the statement text for the table
// changes, and when a batch is full.
//
// A connection that hands out the identities of new rows itself (see
// ConnectionBackend::NextIdentity) may hold the rows of the growing tables that other rows
// refer to (the group tree's categories and nodes, the products). The other
// tables' rows refer to them, and a statement may reach them through a
// reference, so these rows go out before the other tables' rows (in the
// tables' write order: nodes refer to categories) and before any other
// statement, except a plain look-up or insert of tables the database does
// not tie to them (see KnowTiedTables).
//
// What a statement does comes from its Request, which the SQL layer gives;
// a text without one is read for the table names it holds, and those are
// looked up in the SQL layer's TableTraits. Nothing here talks to a database.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/HeldBatch.h"
#include "db/StatementTextHash.h"
#include "db/Value.h"
#include "db/WriteRequest.h"

namespace zorvan::db {

class InsertBatches {
 public:
  // One statement ready to run: a multi-row INSERT and its values (with the
  // table and columns, for a backend that sends the rows in a form of its
  // own), or a batch of the deletes or updates that wait with them.
  using Statement = HeldBatch;

  // Whether the rows of a table of these traits may wait with their
  // identities given by the connection: it grows with the catalog and other
  // rows refer to its rows.
  static bool TakesGivenIdentities(const TableTraits* table) {
    return table != nullptr && table->growsWithCatalog && table->referredTo;
  }
  // Rows of one table that wait at most; a full batch is sent at once.
  static constexpr std::size_t kBatchRows = 256;
  // Growing tables whose rows wait at most (a bit of Shape::named each).
  static constexpr std::size_t kMostTables = 32;
  // Values of one statement at most: the ODBC driver's work for a statement
  // grows faster than its number of parameters, so a table with many columns
  // goes out in fewer rows to a statement.
  static constexpr std::size_t kMaxValues = 4096;
  // Bytes of text one table's waiting rows hold at most: rows with long texts
  // (extension fields of up to a MiB of characters) go out a few at a time,
  // so that the rows held, and the statements made of them that wait for the
  // sender, stay within a few MiB whatever the document holds.
  static constexpr std::size_t kMaxTextBytes = std::size_t{2} << 20;

  // Rows of one table that wait at most where the backend sends a batch of
  // new rows whole (COPY): one stream takes any number of rows, so that the
  // rows wait longer and go out in fewer, larger batches.
  static constexpr std::size_t kWholeBatchRows = 2048;

  enum class GivenIdentities { NotHeld, Held };
  // How a table's waiting rows go out: as statements of at most kBatchRows
  // rows (and kMaxValues values) each, or, for a backend that sends new rows
  // in a form of its own (see HeldBatch::columns), as one batch of up to
  // kWholeBatchRows rows.
  enum class RowsSent { InStatements, Whole };
  // `statementsHeld`: in statements, the full statements' worth of rows a
  // table's rows wait for (at least one).
  explicit InsertBatches(GivenIdentities given = GivenIdentities::NotHeld, RowsSent sent = RowsSent::InStatements,
                         std::size_t statementsHeld = 1)
      : holdsGivenIdentities_(given == GivenIdentities::Held),
        whole_(sent == RowsSent::Whole),
        statementsHeld_(statementsHeld == 0 ? 1 : statementsHeld) {
    batches_.reserve(kMostTables);
  }

  // Whether `sql` is a single-row "INSERT INTO <table> (...) VALUES (...)"
  // with `parameters` values of a table that grows with the catalog (one
  // whose rows are referred to only when the connection gives identities),
  // whose rows may wait. `request`, when given, tells what the text does.
  bool MayHold(std::string_view sql, std::size_t parameters, const Request* request = nullptr);
  // Whether no row waits.
  bool Empty() const { return waiting_ == 0; }

  // Holds a row of a statement MayHold accepted. Returns what must be sent
  // first (the table's rows of another statement text) and, when the batch is
  // full, the batch itself: `before` goes out before the row is held, `full`
  // after.
  void Hold(std::string_view sql, const Params& row, std::vector<Statement>& before, std::vector<Statement>& full);

  // Holds "UPDATE <table> SET <column> = ? WHERE <identity> = ?" of a row
  // that waits with its identity given, both values integers (a product's
  // property group, set once its features are written), where nothing but
  // the row itself can notice when it is made (see KnowTiedTables): the
  // change waits with the row and goes out after the rows of the tables with
  // given identities, many rows to a statement (PostgreSQL's UPDATE ... FROM
  // VALUES). A second change of the same row and column replaces the first.
  // Where the row's insert gives the column, the change is made in the held
  // row itself: the row goes out once, as it finally is.
  // False, and nothing held, for any other statement; `full` as for Hold.
  bool HoldUpdate(std::string_view sql, const Params& params, std::vector<Statement>& full,
                  const Request* request = nullptr);

  // Holds the change of a row of a table with given identities that does not
  // wait (a product rewritten by an update of products): "UPDATE <table> SET
  // <column> = ?, ... WHERE <identity> = ?" as the SQL layer composes it, the
  // identity an integer. The changes wait as those of waiting rows do (see
  // HoldUpdate), go out after them, many rows to a statement, and each
  // changes one row (a backend raises a batch that changed fewer, see
  // CheckRowsChanged). A change of a row whose change waits, or of other
  // columns, sends the waiting changes first (`before`). False, and nothing
  // held, for any other request; `full` as for Hold.
  bool HoldRowChange(std::string_view sql, const Request& request, const Params& params,
                     std::vector<Statement>& before, std::vector<Statement>& full);

  // Holds a delete of a table whose inserts may wait (not one with given
  // identities), of every row whose key column equals one integer (a
  // product's old prices, feature values or references before its new ones):
  // the deletes of a table wait with its rows and go out before them, many
  // keys to a statement ("DELETE FROM <table> WHERE <key> IN (?, ...)"). A
  // delete may pass the table's waiting rows only where it cannot reach them:
  // when one of them holds the key (or their text does not give the key
  // column), or the table's waiting deletes are by another column, what
  // waits goes to `before` first. False, and nothing held, for any other
  // request; `full` as for Hold.
  bool HoldDelete(const WriteRequest& request, const Params& params, std::vector<Statement>& before,
                  std::vector<Statement>& full);

  // Takes the waiting rows of every table that `sql` names, and those of the
  // tables with given identities unless `sql` certainly cannot reach them;
  // a DELETE of one of those takes everything (a product's row goes only
  // once the deletes of the rows that name it are done).
  std::vector<Statement> TakeNamedBy(std::string_view sql, const Request* request = nullptr);
  // What ties other tables to the rows with given identities, as the
  // database reports it: the tables with a foreign key to or from one of
  // them, with triggers or rules, and the views (upper case). `apart` false:
  // a trigger or rule on one of those tables themselves, or nothing known;
  // every statement then takes their rows. Before this is called it is false.
  //
  // With `apart`, a look-up "SELECT ... FROM ..." without parentheses, or an
  // insert "INSERT INTO t (columns) VALUES (?, ...)" (RETURNING a column at
  // most), that names none of those tables and none of the tied ones leaves
  // their rows waiting: it reads no row of theirs, no foreign key checks
  // them, and its outcome is the same before or after them.
  //
  // With `apart` and not `referToEachOther` (no foreign key between the
  // tables with given identities), their rows also go out independently of
  // each other: a full batch of nodes does not take the categories that wait.
  void KnowTiedTables(std::vector<std::string> tied, bool apart, bool referToEachOther = true);
  // Whether `sql` leaves the rows with given identities waiting (for the tests).
  bool PassesGivenIdentities(std::string_view sql, const Request* request = nullptr);
  // Takes every waiting row.
  std::vector<Statement> TakeAll();
  // Forgets every waiting row (the transaction was rolled back).
  void Drop();
  std::size_t Waiting() const { return waiting_; }

  // The multi-row form of a single-row insert: the VALUES tuple repeated
  // `rows` times; empty when the text is not such an insert (for the tests).
  static std::string MultiRowText(std::string_view sql, std::size_t rows);
  // Whether `sql` names the table as a whole word, case-insensitively.
  static bool NamesTable(std::string_view sql, std::string_view table);
  // "INSERT INTO <table> (<columns>) VALUES (<tuple>) RETURNING <identity>"
  // as "INSERT INTO <table> (<identity>, <columns>) VALUES (?, <tuple>)", the
  // insert of a row whose identity the caller gives; empty when the text is
  // not such an insert. `table` and `identity` get the names as written.
  static std::string WithGivenIdentity(std::string_view sql, std::string& table, std::string& identity);

 private:
  struct Shape {
    int table = -1;          // index into batches_; -1: not held
    std::size_t head = 0;    // length of the text up to the tuple
    std::size_t placeholders = 0;  // in the tuple
    std::size_t batchRows = 0;     // rows of a full batch
    std::size_t statementRows = 0; // rows of a statement at most (0: the batch whole)
    unsigned named = 0;      // bit i: the text names the table of batches_[i]
    bool passes = false;     // see PassesGivenIdentities
    bool deletes = false;    // a DELETE of a table with given identities: everything waiting goes first
    std::vector<std::string> columns;  // of a held insert, in the order of its values (see HeldBatch)
  };
  struct Batch {
    const TableTraits* traits = nullptr;
    std::string sql;                 // the single-row text
    // Its columns in the order of the values (Shape::columns: the request's,
    // or those its text names); empty when not known.
    std::vector<std::string> columns;
    std::vector<Params> rows;
    std::size_t textBytes = 0;       // of the rows' text values
    // Keys of the deletes that go out before the rows, by one column.
    std::string deleteTable, deleteKey;  // as written
    std::vector<std::int64_t> deletes;
  };
  // Changes of one column of held rows, by identity, in the order held.
  struct Updates {
    int table = -1;
    std::string tableName, column, key;  // as written
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // identity, value
  };
  // Changes of rows that do not wait, of the same columns, in the order held
  // (see HoldRowChange).
  struct RowChanges {
    int table = -1;
    std::string tableName, key;  // as written
    std::vector<std::string> columns;
    std::vector<Params> rows;    // the values of `columns`, then the identity
    std::size_t textBytes = 0;
  };
  void TakeRowChanges(std::vector<Statement>& out);
  // The batch of a growing table (made when first named), or -1.
  int BatchOf(const TableTraits* table);
  bool GivesIdentities(int table) const { return batches_[static_cast<std::size_t>(table)].traits->referredTo; }
  bool HoldsTable(const TableTraits* table) const {
    return KeepsBatch(table) && (!table->referredTo || holdsGivenIdentities_);
  }
  // The tables whose rows may wait: those that grow with the catalog, and
  // where a refused row has the run done again, those whose new rows wait.
  bool KeepsBatch(const TableTraits* table) const {
    return table != nullptr && (table->growsWithCatalog || (table->newRowsWait && holdsGivenIdentities_));
  }
  void NoteNamed(const TableTraits* table, Shape& shape);
  void TakeUpdates(std::vector<Statement>& out);
  void TakeDeletes(Batch& batch, std::vector<Statement>& out);
  void TakeGivenIdentities(std::vector<Statement>& out, int before = -1);
  static bool DeleteMayPassRows(const Batch& batch, std::string_view key, std::int64_t value);
  Params* HeldRowWithIdentity(int table, std::string_view key, std::int64_t identity);
  const Shape& ShapeOf(std::string_view sql, const Request* request = nullptr);
  Shape ShapeOfText(std::string_view sql);
  Shape ShapeOfRequest(std::string_view sql, const Request& request);
  void ShapeTuple(std::string_view sql, const TableTraits* written, Shape& shape);
  void ShapeRequestedTuple(std::string_view sql, const Request& request, const TableTraits* written, Shape& shape);
  void SizeBatch(Shape& shape) const;
  bool CannotReachGivenIdentities(std::string_view sql, unsigned named) const;
  bool RequestCannotReachGivenIdentities(const Request& request, unsigned named) const;
  bool NamesTied(std::string_view table) const;
  void TakeTable(int table, std::vector<Statement>& out);

  std::unordered_map<std::string, Shape, StatementTextHash, std::equal_to<>> shapes_;
  // The entry looked up last (its key is the map's own copy of the text):
  // Hold follows MayHold with the same text.
  const std::pair<const std::string, Shape>* last_ = nullptr;
  // One batch for each growing table a statement has named, and their
  // indexes in the tables' write order.
  std::vector<Batch> batches_;
  std::vector<int> inWriteOrder_;
  std::vector<Updates> updates_;
  RowChanges rowChanges_;
  std::size_t waiting_ = 0;
  bool holdsGivenIdentities_;
  bool whole_;  // RowsSent::Whole
  std::size_t statementsHeld_;
  bool apart_ = false;
  bool givenInAnyOrder_ = false;  // see KnowTiedTables
  std::vector<std::string> tied_;
};

}  // namespace zorvan::db
