#pragma once
// What a database backend does under the optimising layer
// (OptimisingConnection): it prepares, binds and runs statements, ends
// transactions, reports errors, and sends the batches of held rows the layer
// hands it in a form of its own. The layer owns everything that speeds a
// run up independently of the backend: the look-up cache and snapshots, the
// held rows (inserts, deletes and updates that wait), the choice of holding
// or sending a statement, and the spoil and redo of an optimistic
// transaction. A new backend implements this interface and is opened as
//
//   std::make_unique<OptimisingConnection>(std::move(backend), optimize, optimistic)
//
// Threads: the layer calls every member from the thread that uses the
// connection. A backend may run sent batches on a thread of its own (see
// SendHeld); it then waits for that thread before it runs anything else.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/HeldBatch.h"
#include "db/SqlDialect.h"
#include "db/Value.h"
#include "db/WriteRequest.h"

namespace zorvan::db {

// How the backend's transactions behave, as the layer must know it.
struct BackendTraits {
  // A refused statement aborts the open unguarded transaction on the server
  // (PostgreSQL without a savepoint per statement): any refusal in it spoils
  // the transaction. False: the transaction goes on, and only a refusal
  // while rows are held spoils it (a guarded run would have reported that
  // refusal, or the held rows' own, at another moment).
  bool refusalAbortsTransaction = false;
  // A look-up costs a round trip to a server: a small table's rows are read
  // once, so that look-ups that certainly find nothing are answered without
  // one (LookupCache's snapshots).
  bool lookUpsCostRoundTrips = false;
  // The SQLSTATE and texts of the refusal of a statement after a spoiled
  // statement; an empty commit text: the commit is refused as the others.
  std::string_view spoiledState = "40000";
  std::string_view spoiledText =
      "an earlier statement of the transaction was refused; the run is done again statement by statement";
  std::string_view spoiledCommitText;
};

// What ties other tables to the rows whose identities the backend draws
// ahead, as the database reports it (see InsertBatches::KnowTiedTables).
struct TiedTables {
  std::vector<std::string> tables;  // upper case
  bool apart = false;               // false: nothing known, or a trigger or rule on those tables
  bool referToEachOther = true;     // a foreign key between those tables
};

// What the layer does for statements a backend runs on its own account
// (a statistics refresh, the draw of identities): they keep their place
// among the held rows, as the caller's statements do.
class LayerAccess {
 public:
  virtual ~LayerAccess() = default;
  // Runs the statement as one of the caller's, without the look-up cache:
  // the held rows it may read go out first.
  virtual std::int64_t RunInOrder(std::string_view sql, const Params& params, std::size_t maxRows,
                                  ResultSet* result) = 0;
  // Sends the held rows that `sql` may read, without running it.
  virtual void SendHeldNamedBy(std::string_view sql) = 0;
};

class ConnectionBackend {
 public:
  virtual ~ConnectionBackend() = default;

  virtual const SqlDialect& Dialect() const = 0;
  virtual const BackendTraits& Traits() const = 0;
  virtual bool IsOpen() const = 0;
  // Rolls an open transaction back, drops what was sent and has not run,
  // frees the handles. Called again by the layer's destructor: must be safe
  // twice.
  virtual void Close() = 0;
  // Statements, round trips and prepares; the layer adds its cached look-ups.
  virtual const ConnectionStats& Stats() const = 0;

  // Called first for each of the caller's statements. Raises DbError when
  // no statement can run (not open; the connection was lost: then
  // ConnectionLost); true when the backend is done with the statement
  // already (the rollback of a transaction that went with the connection),
  // which then answers no rows and 0 rows changed.
  virtual bool Intercepts(std::string_view sql, const Params& params) = 0;
  // Whether the run's transaction is open (Dialect().BeginTransaction() ran,
  // and neither its commit nor its rollback since): look-ups are cached
  // only then.
  virtual bool InTransaction() const = 0;
  // Whether the open transaction is an optimistic one: no statement in it
  // is guarded by a savepoint, so rows may be held and a refusal spoils it
  // (OpenOptions::optimistic). False outside a transaction.
  virtual bool Unguarded() const = 0;

  // Runs one statement now, after everything sent before it; the dialect's
  // transaction statements too. Fills `result` when given (at most `maxRows`
  // rows when > 0) and answers the rows changed (for a `result`, the rows
  // answered). `request`, when given, says what the write does (an insert
  // that reads its identity back may answer it from the backend's own
  // record). A refusal raises DbError with the SQL text.
  virtual std::int64_t Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                           const WriteRequest* request) = 0;
  // Sends a batch of held rows, in whichever form the backend likes (runs
  // `batch.sql`, or sends `batch.rows` of `batch.columns` by COPY). May
  // return before it has run (on a thread of the backend's own): a refusal
  // is then raised by Settle, or by the next Run, whichever comes first.
  // Batches are handed on in the order they must reach the database.
  virtual void SendHeld(HeldBatch batch) = 0;
  // Whether SendHeld sends the new rows of a batch that names its columns
  // in a form of its own that takes any number of rows at once (COPY): the
  // layer then holds more rows of a table and hands them on whole, with no
  // statement text.
  virtual bool SendsRowsWhole() const { return false; }
  // Otherwise: how many full statements' worth of rows a table's rows wait
  // for. Where every statement costs a round trip, rows that wait longer
  // take the rows they refer to (the products) along less often.
  virtual std::size_t StatementsHeld() const { return 1; }
  // Waits for everything sent; raises the first refusal among it.
  virtual void Settle() {}
  // Drops what was sent and has not yet run (the transaction is rolled back
  // or spoiled).
  virtual void DiscardSent() {}

  // Whether `error` (raised by Run, SendHeld, Settle or NextIdentity) went
  // with the connection, or the transaction with it, so that nothing more
  // of the transaction reaches the database. The backend keeps what it
  // needs of it (Intercepts reports it from then on); the layer drops its
  // held rows and kept answers. May be asked more than once of one error.
  virtual bool NoteIfLost(const DbError& error) = 0;
  // Whether the connection was found lost (NoteIfLost): a lost transaction
  // is not redone.
  virtual bool Lost() const { return false; }
  // After one of the caller's statements failed (`error`, or nullptr for an
  // exception of another kind) and the layer has dropped its kept answers:
  // true answers the statement as done; false lets the failure go on to
  // the caller. May raise another DbError instead (ConnectionLost).
  virtual bool AfterFailure(std::string_view sql, const Params& params, const DbError* error) = 0;

  // The backend's own work before and after each of the caller's statements
  // that is not answered from the cache (a statistics refresh, say).
  // `caching`: the statement is inside the run's transaction of an optimised
  // connection. `request`: what the statement does, when the SQL layer told
  // (nullptr: only the text says it).
  virtual void BeforeStatement(std::string_view sql, const Request* request, bool caching, LayerAccess& layer) {
    static_cast<void>(sql), static_cast<void>(request), static_cast<void>(caching), static_cast<void>(layer);
  }
  virtual void AfterStatement(std::string_view sql, const Request* request, const Params& params, bool caching) {
    static_cast<void>(sql), static_cast<void>(request), static_cast<void>(params), static_cast<void>(caching);
  }

  // Identities drawn ahead. Which inserts may wait with a given identity is
  // the layer's decision, as it is for every held row; only the values are
  // the backend's: a database whose tables draw identities from a sequence
  // the run may draw from too (PostgreSQL) gives them here, in the order the
  // inserts would have taken them. A backend that does not
  // (DrawsIdentities false) never sees the calls below.
  virtual bool DrawsIdentities() const { return false; }
  // Asked before each transaction begins, of the tables whose identities
  // may be given; nothing known: the default.
  virtual TiedTables LearnTiedTables(const std::vector<std::string>& givenTables) {
    static_cast<void>(givenTables);
    return {};
  }
  // The identity column's name as the database reports it in an answer.
  virtual std::string ReportedName(std::string_view column) const { return std::string(column); }
  // The next identity of `table`'s `column` (as ReportedName gives it), or
  // nothing: the insert is then run as written.
  virtual std::optional<std::int64_t> NextIdentity(const std::string& table, const std::string& column,
                                                   LayerAccess& layer) {
    static_cast<void>(table), static_cast<void>(column), static_cast<void>(layer);
    return std::nullopt;
  }
};

}  // namespace zorvan::db
