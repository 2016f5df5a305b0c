// The held changes of rows that do not wait (see InsertBatches::HoldRowChange):
// a product's row rewritten by an update of products.
#include <variant>

#include "db/InsertBatches.h"
#include "db/InsertText.h"
#include "db/SqlName.h"

namespace zorvan::db {

using namespace insert_text;

namespace {

bool SameColumns(const std::vector<std::string>& held, const std::vector<std::string>& columns) {
  if (held.size() != columns.size()) return false;
  for (std::size_t i = 0; i < held.size(); ++i)
    if (!SameName(held[i], columns[i])) return false;
  return true;
}

// "UPDATE <table> SET <column> = ?, ... WHERE <key> = ?" as the SQL layer
// composes it: nothing but names, placeholders and the words.
bool IsPlainKeyedUpdate(std::string_view sql, std::size_t parameters) {
  if (sql.find_first_of("'\";()") != std::string_view::npos) return false;
  const std::size_t start = SkipBlanks(sql, 0);
  return FindWord(sql, "UPDATE", start) == start && Placeholders(sql) == parameters;
}

}  // namespace

bool InsertBatches::HoldRowChange(std::string_view sql, const Request& request, const Params& params,
                                  std::vector<Statement>& before, std::vector<Statement>& full) {
  if (!holdsGivenIdentities_ || !apart_ || request.kind != Request::Kind::Update || request.columns == nullptr ||
      request.columns->empty() || request.key.empty() || params.size() != request.columns->size() + 1)
    return false;
  const auto* identity = std::get_if<std::int64_t>(&params.back());
  const TableTraits* traits = TraitsOf(request);
  if (identity == nullptr || !TakesGivenIdentities(traits) || !SameName(traits->identity, request.key) ||
      !IsPlainKeyedUpdate(sql, params.size()))
    return false;
  for (const std::string& column : *request.columns)
    if (SameName(column, request.key)) return false;
  const int table = BatchOf(traits);
  // A row that waits takes its changes with it (HoldUpdate).
  if (table < 0 || HeldRowWithIdentity(table, request.key, *identity) != nullptr) return false;
  RowChanges& changes = rowChanges_;
  if (!changes.rows.empty()) {
    // One change of a row to a statement, the rows' changes in their order.
    bool again = changes.table != table || !SameName(changes.key, request.key) ||
                 !SameColumns(changes.columns, *request.columns);
    for (std::size_t i = 0; i < changes.rows.size() && !again; ++i)
      again = std::get<std::int64_t>(changes.rows[i].back()) == *identity;
    if (again) TakeRowChanges(before);
  }
  if (changes.rows.empty()) {
    changes.table = table;
    changes.tableName.assign(request.table);
    changes.key.assign(request.key);
    changes.columns = *request.columns;
  }
  changes.rows.push_back(params);
  ++waiting_;
  for (const Value& value : params)
    if (const auto* text = std::get_if<std::string>(&value)) changes.textBytes += text->size();
  if (changes.rows.size() >= kBatchRows * statementsHeld_ || changes.textBytes >= kMaxTextBytes) TakeRowChanges(full);
  return true;
}

// "UPDATE <table> SET <column> = v.z1, ... FROM (SELECT <key>, <columns>
// FROM <table> WHERE 1 = 0 UNION ALL SELECT ?, ... UNION ALL ...) AS v (k,
// z1, ...) WHERE <table>.<key> = v.k": the first branch gives each value the
// type of its column, as the single-row statement's placeholders take it.
void InsertBatches::TakeRowChanges(std::vector<Statement>& out) {
  RowChanges& changes = rowChanges_;
  if (changes.rows.empty()) return;
  const std::size_t width = changes.columns.size() + 1;
  std::size_t statementRows = kBatchRows;
  while (statementRows > 1 && statementRows * width > kMaxValues) statementRows /= 2;
  std::string set, types, names, tuple = " UNION ALL SELECT ?";
  for (std::size_t i = 0; i < changes.columns.size(); ++i) {
    const std::string name = "z" + std::to_string(i + 1);
    set += (i ? ", " : "") + changes.columns[i] + " = v." + name;
    types += ", " + changes.columns[i];
    names += ", " + name;
    tuple += ", ?";
  }
  InPowerOfTwoPieces(changes.rows.size(), statementRows, [&](std::size_t next, std::size_t size) {
    Statement statement;
    statement.kind = Statement::Kind::Update;
    statement.table = changes.tableName;
    statement.sql = "UPDATE " + changes.tableName + " SET " + set + " FROM (SELECT " + changes.key + types + " FROM " +
                    changes.tableName + " WHERE 1 = 0";
    statement.values.reserve(size * width);
    for (std::size_t i = 0; i < size; ++i) {
      statement.sql += tuple;
      Params& row = changes.rows[next + i];
      statement.values.push_back(std::move(row.back()));
      for (std::size_t c = 0; c + 1 < row.size(); ++c) statement.values.push_back(std::move(row[c]));
    }
    statement.sql += ") AS v (k" + names + ") WHERE " + changes.tableName + "." + changes.key + " = v.k";
    statement.rows = size;
    out.push_back(std::move(statement));
  });
  waiting_ -= changes.rows.size();
  changes.rows.clear();
  changes.textBytes = 0;
}

}  // namespace zorvan::db
