// The optimising layer over a backend that sends held rows its own way: the
// rows of each batch one by one from the batch's table and columns (as a
// backend that copies them would), and only once it must (as one that sends
// on a thread of its own). The rows reach the database as the layer held
// them, and a refusal found late still spoils the transaction and asks for
// the run to be done again. The database is a real SQLite file.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/ConnectionBackend.h"
#include "db/OptimisingConnection.h"
#include "db/SqliteConnection.h"
#include "support/ScratchFolder.h"

namespace zorvan::db {
namespace {

// Forwards to SQLite; a held insert batch waits until the next statement
// or Settle, and then goes out row by row as its table and columns say.
class LateRowsBackend final : public ConnectionBackend {
 public:
  explicit LateRowsBackend(std::unique_ptr<ConnectionBackend> sqlite) : sqlite_(std::move(sqlite)) {}

  const SqlDialect& Dialect() const override { return sqlite_->Dialect(); }
  const BackendTraits& Traits() const override { return sqlite_->Traits(); }
  bool IsOpen() const override { return sqlite_->IsOpen(); }
  void Close() override {
    waiting_.clear();
    sqlite_->Close();
  }
  const ConnectionStats& Stats() const override { return sqlite_->Stats(); }
  bool Intercepts(std::string_view sql, const Params& params) override { return sqlite_->Intercepts(sql, params); }
  bool InTransaction() const override { return sqlite_->InTransaction(); }
  bool Unguarded() const override { return sqlite_->Unguarded(); }
  std::int64_t Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                   const WriteRequest* request) override {
    Settle();
    return sqlite_->Run(sql, params, maxRows, result, request);
  }
  void SendHeld(HeldBatch batch) override { waiting_.push_back(std::move(batch)); }
  void Settle() override {
    std::vector<HeldBatch> batches = std::move(waiting_);
    waiting_.clear();
    for (HeldBatch& batch : batches) {
      if (batch.kind != HeldBatch::Kind::Insert || batch.columns.empty()) {
        sqlite_->SendHeld(std::move(batch));
        continue;
      }
      ASSERT_EQ(batch.values.size(), batch.rows * batch.columns.size()) << batch.sql;
      std::string insert = "INSERT INTO " + batch.table + " (";
      std::string tuple;
      for (const std::string& column : batch.columns) {
        insert += (tuple.empty() ? "" : ", ") + column;
        tuple += tuple.empty() ? "?" : ", ?";
      }
      insert += ") VALUES (" + tuple + ")";
      for (std::size_t row = 0; row < batch.rows; ++row) {
        const auto first = batch.values.begin() + static_cast<std::ptrdiff_t>(row * batch.columns.size());
        sqlite_->Run(insert, Params(first, first + static_cast<std::ptrdiff_t>(batch.columns.size())), 0, nullptr,
                     nullptr);
        ++rowsCopied;
      }
    }
  }
  void DiscardSent() override { waiting_.clear(); }
  bool NoteIfLost(const DbError& error) override { return sqlite_->NoteIfLost(error); }
  bool AfterFailure(std::string_view sql, const Params& params, const DbError* error) override {
    return sqlite_->AfterFailure(sql, params, error);
  }

  std::size_t rowsCopied = 0;  // rows sent by their table and columns

 private:
  std::unique_ptr<ConnectionBackend> sqlite_;
  std::vector<HeldBatch> waiting_;
};

class OptimisingConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<LateRowsBackend>(OpenSqliteBackend(folder_.File("catalog.db"), true, true, true));
    backend_ = backend.get();
    connection_ = std::make_unique<OptimisingConnection>(std::move(backend), true, true);
    connection_->Execute(
        "CREATE TABLE PRODUCTSBYCATEGORY (PRODUCTID INTEGER NOT NULL UNIQUE, CATEGORYID INTEGER, SEQUENCE INTEGER)");
  }

  std::int64_t Count(const std::string& where = "1 = 1") {
    return AsInteger(connection_->Query("SELECT count(*) FROM PRODUCTSBYCATEGORY WHERE " + where).rows.at(0).at(0));
  }

  static constexpr const char* kPlacement =
      "INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) VALUES (?, ?, ?)";
  testsupport::ScratchFolder folder_;
  LateRowsBackend* backend_ = nullptr;
  std::unique_ptr<Connection> connection_;
};

TEST_F(OptimisingConnectionTest, HeldRowsReachTheDatabaseByTheirTableAndColumns) {
  const std::string& begin = connection_->Dialect().BeginTransaction();
  connection_->Execute(begin);
  // More than a batch holds: a full batch is handed on before the end.
  constexpr std::int64_t kRows = 300;
  for (std::int64_t i = 1; i <= kRows; ++i)
    EXPECT_EQ(connection_->Execute(kPlacement, {Value(i), Value(i % 7), Value(i * 10)}), 1);
  EXPECT_LT(backend_->rowsCopied, static_cast<std::size_t>(kRows));
  // A look-up of the table sees every row written before it.
  EXPECT_EQ(Count(), kRows);
  EXPECT_EQ(Count("PRODUCTID = 123 AND CATEGORYID = 4 AND SEQUENCE = 1230"), 1);
  EXPECT_FALSE(connection_->TransactionNeedsRedo());
  connection_->Execute(connection_->Dialect().CommitTransaction());
  EXPECT_EQ(backend_->rowsCopied, static_cast<std::size_t>(kRows));
  EXPECT_EQ(Count("SEQUENCE = PRODUCTID * 10"), kRows);
}

TEST_F(OptimisingConnectionTest, ARefusalFoundLateSpoilsTheTransactionAndTheRunIsDoneAgain) {
  const SqlDialect& dialect = connection_->Dialect();
  connection_->Execute(dialect.BeginTransaction());
  connection_->Execute(kPlacement, {Value(std::int64_t{1}), Value(std::int64_t{1}), Value(std::int64_t{1})});
  // The second row of product 1 is refused only once its batch goes out.
  EXPECT_EQ(connection_->Execute(kPlacement, {Value(std::int64_t{1}), Value(std::int64_t{2}), Value(std::int64_t{2})}),
            1);
  EXPECT_TRUE(connection_->TransactionNeedsRedo());
  // Every later statement but the rollback is refused, the commit too.
  EXPECT_THROW(Count(), DbError);
  EXPECT_THROW(connection_->Execute(dialect.CommitTransaction()), DbError);
  connection_->Execute(dialect.RollbackTransaction());
  EXPECT_EQ(Count(), 0);
  // The next transaction starts unspoiled.
  connection_->Execute(dialect.BeginTransaction());
  connection_->Execute(kPlacement, {Value(std::int64_t{1}), Value(std::int64_t{2}), Value(std::int64_t{2})});
  EXPECT_FALSE(connection_->TransactionNeedsRedo());
  connection_->Execute(dialect.CommitTransaction());
  EXPECT_EQ(Count("CATEGORYID = 2"), 1);
}

}  // namespace
}  // namespace zorvan::db
