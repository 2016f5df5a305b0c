// PostgreSQL: a connection that inserted many rows into a table within its
// transaction refreshes the table's statistics, and two runs that do so at
// once do not wait for each other's commit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "db/Connection.h"
#include "support/Backends.h"

namespace zorvan::db {
namespace {

constexpr int kRows = 700;  // past the first refresh

void InsertRows(Connection& connection, int first) {
  for (int i = first; i < first + kRows; ++i)
    connection.Execute("INSERT INTO GROWING (ID, NAME) VALUES (?, ?)", {std::int64_t{i}, "row " + std::to_string(i)});
}

std::int64_t PlannerRows(Connection& connection) {
  return AsInteger(connection.Query("SELECT reltuples FROM pg_class WHERE relname = 'growing'").rows.at(0).at(0), -1);
}

TEST(StatisticsRefresh, SeesTheRowsOfTheRunningTransaction) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  testsupport::ScratchDatabase database(testsupport::TestBackend::Postgres);
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE GROWING (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))");
  connection->Execute(connection->Dialect().BeginTransaction());
  InsertRows(*connection, 0);
  // Refreshed once the table had grown by 500 rows (the first step).
  EXPECT_GE(PlannerRows(*connection), 500);
  connection->Execute(connection->Dialect().CommitTransaction());
}

TEST(StatisticsRefresh, TurnedOffLeavesTheStatisticsAlone) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  testsupport::ScratchDatabase database(testsupport::TestBackend::Postgres);
  OpenOptions options;
  options.optimize = false;
  auto connection = OpenConnection(database.connectionString(), options);
  connection->Execute("CREATE TABLE GROWING (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))");
  connection->Execute(connection->Dialect().BeginTransaction());
  InsertRows(*connection, 0);
  EXPECT_LE(PlannerRows(*connection), 0);
  connection->Execute(connection->Dialect().RollbackTransaction());
}

TEST(StatisticsRefresh, TwoTransactionsDoNotWaitForEachOther) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  testsupport::ScratchDatabase database(testsupport::TestBackend::Postgres);
  auto first = database.Connect();
  auto second = database.Connect();
  first->Execute("CREATE TABLE GROWING (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))");
  first->Execute(first->Dialect().BeginTransaction());
  second->Execute(second->Dialect().BeginTransaction());
  InsertRows(*first, 0);
  PlannerRows(*first);  // the first refresh: its lock stays until the commit
  InsertRows(*second, kRows);
  const auto start = std::chrono::steady_clock::now();
  // The second refresh cannot have the lock; the statement runs all the same.
  EXPECT_GE(PlannerRows(*second), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  second->Execute(second->Dialect().CommitTransaction());
  first->Execute(first->Dialect().CommitTransaction());
  EXPECT_EQ(AsInteger(first->Query("SELECT COUNT(*) FROM GROWING").rows.at(0).at(0)), 2 * kRows);
}

}  // namespace
}  // namespace zorvan::db
