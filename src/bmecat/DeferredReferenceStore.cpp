/*
 * Parks references by product id in a temporary SQLite table and later turns each row back into an
 * object that can be resolved. A put encodes the texts into one blob and stores it with an index
 * into kinds_, the in-memory list of shared kinds; reading decodes the blob and binds it to that
 * kind again. Rows and kinds_ therefore belong together: an index stays valid because kinds_ only
 * grows until Clear discards both. The database opens at the first put, and the other operations
 * take a missing one as an empty store.
 */
#include "bmecat/DeferredReferenceStore.h"

#include <sqlite3.h>

#include <limits>
#include <stdexcept>
#include <utility>

#include "db/DbError.h"

namespace zorvan::bmecat {
namespace {

// Every reference of a product waits, in the order kept: SEQ numbers them.
constexpr const char* kSetUpSql =
    "PRAGMA cache_size=-1024;"  // about 1 MiB of pages in memory, the rest in the temporary file
    "PRAGMA journal_mode=OFF;"
    "PRAGMA synchronous=OFF;"
    "CREATE TABLE WAITING (PRODUCTID INTEGER NOT NULL, SEQ INTEGER NOT NULL, KIND INTEGER NOT NULL,"
    " TEXTS BLOB NOT NULL, PRIMARY KEY (PRODUCTID, SEQ)) WITHOUT ROWID;"
    "BEGIN";  // never committed: the database lives only as long as its connection
constexpr const char* kPutSql = "INSERT INTO WAITING (PRODUCTID, SEQ, KIND, TEXTS) VALUES (?, ?, ?, ?)";
// Pairs compare by product id first, then by SEQ: after (5, 9) come (5, 10) and (7, 2), but not
// (5, 8). Passing the last pair read continues the walk without an open cursor.
constexpr const char* kReadSql =
    "SELECT PRODUCTID, SEQ, KIND, TEXTS FROM WAITING WHERE (PRODUCTID, SEQ) > (?, ?) ORDER BY PRODUCTID, SEQ LIMIT ?";
constexpr const char* kDropSql = "DELETE FROM WAITING WHERE (PRODUCTID, SEQ) <= (?, ?)";
constexpr const char* kDropProductSql = "DELETE FROM WAITING WHERE PRODUCTID = ?";
constexpr const char* kCountSql = "SELECT COUNT(*) FROM WAITING";

// Bounds how many decoded rows a drain holds at once: 1300 references are read as 512, 512 and
// 276, and a fourth, empty read ends the loop.
constexpr int kDrainBatch = 512;

// Reads the error from the connection, so it must be called before another operation there
// replaces that error. A null handle is reported as out of memory.
[[noreturn]] void Fail(sqlite3* handle, const std::string& sql) {
  const int code = handle ? sqlite3_extended_errcode(handle) : SQLITE_NOMEM;
  const std::string text = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(SQLITE_NOMEM);
  throw db::DbError(E_FAIL, "", "deferred references: " + text, sql, code);
}

// Texts as a blob: each one as its length (7 bits a byte, low bits first)
// followed by its bytes.
std::string Encode(const DeferredReferenceTexts& texts) {
  std::string blob;
  for (const std::string& text : texts) {
    std::size_t length = text.size();
    // The loop runs at least once, so an empty text still leaves a zero byte and is not lost. A
    // length of 300 becomes 0xAC 0x02: the low seven bits are 44, marked with 0x80 because 2
    // remains.
    do {
      unsigned char byte = static_cast<unsigned char>(length & 0x7Fu);
      length >>= 7;
      if (length != 0) byte = static_cast<unsigned char>(byte | 0x80u);
      blob.push_back(static_cast<char>(byte));
    } while (length != 0);
    blob += text;
  }
  return blob;
}

// Reverses Encode. An empty blob gives an empty list without touching `data`, which may then be
// null.
DeferredReferenceTexts Decode(const unsigned char* data, std::size_t size) {
  DeferredReferenceTexts texts;
  std::size_t at = 0;
  while (at < size) {
    std::size_t length = 0;
    int shift = 0;
    while (true) {
      // The shift runs 0, 7, ... 63, so a length prefix has at most ten bytes; one that runs past
      // the blob's end is refused as well.
      if (at >= size || shift > 63) throw std::runtime_error("deferred references: damaged texts");
      const unsigned char byte = data[at++];
      length |= static_cast<std::size_t>(byte & 0x7Fu) << shift;
      shift += 7;
      if ((byte & 0x80u) == 0) break;
    }
    // Compared with what is left instead of adding to `at`, since a damaged length could make that
    // sum wrap round.
    if (length > size - at) throw std::runtime_error("deferred references: damaged texts");
    texts.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  return texts;
}

// A reference made of its kind and its texts again.
class BoundReference : public DeferredReference {
 public:
  BoundReference(std::shared_ptr<DeferredReferenceKind> kind, DeferredReferenceTexts texts)
      : kind_(std::move(kind)), texts_(std::move(texts)) {}
  void Resolve(std::int32_t referringProductId, db::Connection* catalog) override {
    kind_->Resolve(referringProductId, texts_, catalog);
  }

 private:
  // Shared ownership keeps the kind alive even when the store clears kinds_ while this reference
  // is still in use.
  std::shared_ptr<DeferredReferenceKind> kind_;
  DeferredReferenceTexts texts_;
};

// A reference object kept as it is, for callers that make their own.
class ObjectKind : public DeferredReferenceKind {
 public:
  explicit ObjectKind(std::unique_ptr<DeferredReference> reference) : reference_(std::move(reference)) {}
  void Resolve(std::int32_t referringProductId, const DeferredReferenceTexts&, db::Connection* catalog) override {
    reference_->Resolve(referringProductId, catalog);
  }
  // Resolve ignores the texts and uses its own object, so sharing an index would resolve the wrong
  // reference.
  bool SameAs(const DeferredReferenceKind&) const override { return false; }

 private:
  std::unique_ptr<DeferredReference> reference_;
};

// Owns one prepared statement for the life of the connection. It keeps only the pointer to the SQL
// text, which must outlive it; the constants above do.
class Statement {
 public:
  Statement(sqlite3* handle, const char* sql) : sql_(sql) {
    if (sqlite3_prepare_v2(handle, sql, -1, &statement_, nullptr) != SQLITE_OK) Fail(handle, sql);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }
  const char* sql() const { return sql_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  const char* sql_;
};

}  // namespace

// The private temporary database and its prepared statements; closing the
// connection deletes the temporary file.
struct DeferredReferenceStore::Database {
  struct Handle {
    sqlite3* handle = nullptr;
    // The destructor does not run when a constructor throws, so both failure paths close the
    // handle themselves, after copying the error text that belongs to it.
    Handle() {
      const int rc = sqlite3_open_v2("", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
      if (rc != SQLITE_OK) {
        const std::string text = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close(handle);
        throw db::DbError(E_FAIL, "", "deferred references: " + text, "(temporary database)", rc);
      }
      char* message = nullptr;
      if (sqlite3_exec(handle, kSetUpSql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(handle);
        sqlite3_free(message);
        sqlite3_close(handle);
        throw db::DbError(E_FAIL, "", "deferred references: " + text, kSetUpSql);
      }
    }
    ~Handle() { sqlite3_close(handle); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
  };

  Handle connection;  // declared first: closed after the statements are finalised
  Statement put{connection.handle, kPutSql};
  Statement read{connection.handle, kReadSql};
  Statement drop{connection.handle, kDropSql};
  Statement dropProduct{connection.handle, kDropProductSql};
  Statement count{connection.handle, kCountSql};

  // Runs a statement whose parameters are bound; returns after its last row.
  void Run(const Statement& statement) const {
    const int rc = sqlite3_step(statement.get());
    // Reset and unbound before the result is checked, so that the statement can be used again
    // after a failure and keeps no pointer to the caller's blob.
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
    if (rc != SQLITE_DONE) Fail(connection.handle, statement.sql());
  }
};

// Defaulted here and not in the header because destroying or moving the unique_ptr needs the
// complete Database type.
DeferredReferenceStore::DeferredReferenceStore() = default;
DeferredReferenceStore::~DeferredReferenceStore() = default;
DeferredReferenceStore::DeferredReferenceStore(DeferredReferenceStore&&) noexcept = default;
DeferredReferenceStore& DeferredReferenceStore::operator=(DeferredReferenceStore&&) noexcept = default;

DeferredReferenceStore::Database& DeferredReferenceStore::Open() {
  if (!database_) database_ = std::make_unique<Database>();
  return *database_;
}

// Returns the index under which rows name their kind. Only the latest kind is compared, which
// keeps a put cheap: kinds arriving as A, A, B, A take the indexes 0, 0, 1, 2.
std::int64_t DeferredReferenceStore::IndexOf(std::shared_ptr<DeferredReferenceKind> kind) {
  if (!kind) throw std::invalid_argument("deferred references: a reference without a kind");
  if (!kinds_.empty() && (kinds_.back() == kind || kinds_.back()->SameAs(*kind)))
    return static_cast<std::int64_t>(kinds_.size()) - 1;
  kinds_.push_back(std::move(kind));
  return static_cast<std::int64_t>(kinds_.size()) - 1;
}

void DeferredReferenceStore::Put(std::int32_t productId, std::shared_ptr<DeferredReferenceKind> kind,
                                 const DeferredReferenceTexts& texts) {
  Database& database = Open();
  // Numbers the references across all products, which still keeps those of one product in order.
  // Clear does not set it back, so Drain can tell from it whether anything was put meanwhile.
  ++puts_;
  const std::int64_t kindIndex = IndexOf(std::move(kind));
  const std::string blob = Encode(texts);
  sqlite3_stmt* statement = database.put.get();
  sqlite3_bind_int64(statement, 1, productId);
  sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(puts_));
  sqlite3_bind_int64(statement, 3, kindIndex);
  // SQLite does not copy the bytes; `blob` must live until Run has cleared the bindings. Without
  // texts this binds a blob of length zero, not NULL, as the column requires.
  sqlite3_bind_blob64(statement, 4, blob.data(), blob.size(), SQLITE_STATIC);
  database.Run(database.put);
}

void DeferredReferenceStore::Put(std::int32_t productId, std::unique_ptr<DeferredReference> reference) {
  if (!reference) throw std::invalid_argument("deferred references: no reference");
  // The object stays in memory inside its own kind; its row carries no texts and only marks its
  // place in the order.
  Put(productId, std::make_shared<ObjectKind>(std::move(reference)), {});
}

// Returns up to `limit` rows that follow `after`. They are copied out and the statement is reset
// before returning, so the caller may put or drop references while working through them.
std::vector<DeferredReferenceStore::Row> DeferredReferenceStore::ReadFrom(const Position& after, int limit) const {
  std::vector<Row> rows;
  if (!database_) return rows;
  const Database& database = *database_;
  sqlite3_stmt* statement = database.read.get();
  sqlite3_bind_int64(statement, 1, after.productId);
  sqlite3_bind_int64(statement, 2, after.sequence);
  sqlite3_bind_int(statement, 3, limit);
  int rc = SQLITE_ROW;
  try {
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      Row row;
      row.productId = static_cast<std::int32_t>(sqlite3_column_int64(statement, 0));
      row.sequence = sqlite3_column_int64(statement, 1);
      row.kindIndex = sqlite3_column_int64(statement, 2);
      const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 3));
      row.texts = Decode(data, static_cast<std::size_t>(sqlite3_column_bytes(statement, 3)));
      // Bind indexes kinds_ without a check of its own, so the range is checked here.
      if (row.kindIndex < 0 || row.kindIndex >= static_cast<std::int64_t>(kinds_.size()))
        throw std::runtime_error("deferred references: a reference of an unknown kind");
      rows.push_back(std::move(row));
    }
  } catch (...) {
    // Decoding can throw in the middle of the result; without the reset the statement would stay
    // active and hold its read position.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    throw;
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  // A step that ended in an error must not pass for the end of the rows, or a drain would stop
  // early and clear the rest.
  if (rc != SQLITE_DONE) Fail(database.connection.handle, database.read.sql());
  return rows;
}

void DeferredReferenceStore::DropUpTo(const Position& last) {
  if (!database_) return;
  sqlite3_bind_int64(database_->drop.get(), 1, last.productId);
  sqlite3_bind_int64(database_->drop.get(), 2, last.sequence);
  database_->Run(database_->drop);
}

// Removes rows only. Their kinds stay in kinds_, since removing one would shift the indexes held
// by other rows.
void DeferredReferenceStore::Drop(std::int32_t productId) {
  if (!database_) return;
  sqlite3_bind_int64(database_->dropProduct.get(), 1, productId);
  database_->Run(database_->dropProduct);
}

std::unique_ptr<DeferredReference> DeferredReferenceStore::Bind(Row row) const {
  return std::make_unique<BoundReference>(kinds_[static_cast<std::size_t>(row.kindIndex)], std::move(row.texts));
}

// Walks the rows in batches by position and does not delete them one by one: handed-over rows
// leave the table when `resolve` throws or after the last batch.
void DeferredReferenceStore::Drain(
    const std::function<void(std::int32_t productId, DeferredReference& reference)>& resolve) {
  const std::uint64_t putsBefore = puts_;
  const Position start{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
  Position after = start;
  while (true) {
    std::vector<Row> rows = ReadFrom(after, kDrainBatch);
    if (rows.empty()) break;
    for (Row& row : rows) {
      // Advanced before the call, so that the handler below includes the failing reference; the
      // row is also moved from on the next line.
      after = {row.productId, row.sequence};
      std::unique_ptr<DeferredReference> reference = Bind(std::move(row));
      try {
        resolve(static_cast<std::int32_t>(after.productId), *reference);
      } catch (...) {
        // The one that failed was handed over: it goes with those before it.
        DropUpTo(after);
        throw;
      }
    }
  }
  // All were handed over unless `resolve` kept new ones meanwhile.
  if (puts_ == putsBefore) {
    // Discarding the whole database spares deleting row by row and releases the kinds too.
    Clear();
    return;
  }
  // No 32-bit product id equals the 64-bit minimum, so a changed value means that at least one row
  // was handed over.
  if (after.productId != start.productId) DropUpTo(after);
  if (Size() == 0) Clear();
}

DeferredReferenceStore::Node DeferredReferenceStore::extract(FirstEntry) {
  const Position start{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
  std::vector<Row> rows = ReadFrom(start, 1);
  if (rows.empty()) throw std::out_of_range("deferred references: none kept");
  const std::int32_t productId = rows.front().productId;
  // This is the lowest pair in the table, so dropping up to it removes exactly one row.
  DropUpTo({rows.front().productId, rows.front().sequence});
  Node node(productId, Bind(std::move(rows.front())));
  // The node holds its own share of the kind and outlives this clearing.
  if (Size() == 0) Clear();
  return node;
}

void DeferredReferenceStore::Clear() noexcept {
  database_.reset();
  kinds_.clear();
}

// Counts the rows at each call; puts_ cannot serve, as it does not go down when references are
// dropped.
std::size_t DeferredReferenceStore::Size() const {
  if (!database_) return 0;
  sqlite3_stmt* statement = database_->count.get();
  const int rc = sqlite3_step(statement);
  // A failed step becomes -1, so that the statement is reset before the failure is raised.
  const std::int64_t count = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_reset(statement);
  if (count < 0) Fail(database_->connection.handle, kCountSql);
  return static_cast<std::size_t>(count);
}

}  // namespace zorvan::bmecat
