// PostgreSQL: a connection that inserted many rows into a table within its
// transaction refreshes the table's statistics, and two runs that do so at
// once do not wait for each other's commit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "db/Connection.h"
#include "db/TypedStatements.h"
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

// The writers' statements name their tables in their requests: a catalog
// table grown by typed inserts is refreshed before the first typed look-up
// that reads it, and not before one of another table. The planner's rows are
// read by a text that does not name the table, so that only the typed
// statements can have asked for the refresh.
TEST(StatisticsRefresh, TypedStatementsRefreshTheTableTheyRead) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  testsupport::ScratchDatabase database(testsupport::TestBackend::Postgres);
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE PRODUCT (PRODUCTID INTEGER PRIMARY KEY, PARTNUMBER VARCHAR(40))");
  connection->Execute("CREATE TABLE PRODUCTPROPVALUE (PRODUCTID INTEGER, PROPERTYID INTEGER, VALUE VARCHAR(40))");
  auto plannerRows = [&connection] {
    return AsInteger(
        connection->Query("SELECT reltuples FROM pg_class WHERE relname = ?", {std::string("productpropvalue")})
            .rows.at(0)
            .at(0),
        -1);
  };
  connection->Execute(connection->Dialect().BeginTransaction());
  static const InsertOf kValue("PRODUCTPROPVALUE", {"PRODUCTID", "PROPERTYID", "VALUE"});
  for (int i = 0; i < kRows; ++i)
    Write(connection.get(), kValue, {std::int64_t{i}, std::int64_t{1}, "value " + std::to_string(i)});
  // Inserts of values read nothing: no refresh yet.
  EXPECT_LE(plannerRows(), 0);
  static const LookupOf kProduct({"PRODUCT"}, {"PRODUCTID"}, {"PARTNUMBER"});
  LookupText(kProduct, "SELECT PARTNUMBER FROM PRODUCT WHERE PRODUCTID = ?", connection.get(), {std::int64_t{1}});
  EXPECT_LE(plannerRows(), 0);
  static const LookupOf kValueOf({"PRODUCTPROPVALUE"}, {"PRODUCTID"}, {"VALUE"});
  EXPECT_EQ(LookupText(kValueOf, "SELECT VALUE FROM PRODUCTPROPVALUE WHERE PRODUCTID = ?", connection.get(),
                       {std::int64_t{7}}),
            "value 7");
  EXPECT_GE(plannerRows(), 500);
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
