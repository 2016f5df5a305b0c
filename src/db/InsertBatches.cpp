#include "db/InsertBatches.h"

#include <utility>
#include <variant>

#include "db/LookupCache.h"
#include "db/InsertText.h"
#include "db/SqlName.h"

namespace zorvan::db {

using namespace insert_text;

namespace {
// A batch of held deletes or updates of `table`, its statement yet to be made.
HeldBatch HeldChanges(HeldBatch::Kind kind, const std::string& table) {
  HeldBatch batch;
  batch.kind = kind;
  batch.table = table;
  return batch;
}
}  // namespace

int InsertBatches::BatchOf(const TableTraits* table) {
  if (!KeepsBatch(table)) return -1;
  for (std::size_t i = 0; i < batches_.size(); ++i)
    if (batches_[i].traits == table) return static_cast<int>(i);
  // Room for every growing table a run writes; batches_ never reallocates.
  if (batches_.size() == batches_.capacity()) return -1;
  batches_.emplace_back().traits = table;
  const int index = static_cast<int>(batches_.size() - 1);
  auto at = inWriteOrder_.begin();
  while (at != inWriteOrder_.end() && batches_[static_cast<std::size_t>(*at)].traits->writeOrder < table->writeOrder)
    ++at;
  inWriteOrder_.insert(at, index);
  return index;
}

void InsertBatches::NoteNamed(const TableTraits* table, Shape& shape) {
  const int index = BatchOf(table);
  if (index >= 0) shape.named |= 1u << index;
}

const InsertBatches::Shape& InsertBatches::ShapeOf(std::string_view sql, const Request* request) {
  if (last_ != nullptr && last_->first == sql) return last_->second;
  auto found = shapes_.find(sql);
  if (found != shapes_.end()) {
    last_ = &*found;
    return found->second;
  }
  // The writers' texts are a fixed set; should texts ever vary with the data,
  // the map must not grow with the document.
  if (shapes_.size() >= 1000) {
    shapes_.clear();
    last_ = nullptr;
  }
  Shape shape = request != nullptr ? ShapeOfRequest(sql, *request) : ShapeOfText(sql);
  last_ = &*shapes_.emplace(std::string(sql), shape).first;
  return last_->second;
}

// Where the text is a single-row insert of a table whose rows may wait: its
// batch and the tuple's placeholders.
void InsertBatches::ShapeTuple(std::string_view sql, const TableTraits* written, Shape& shape) {
  if (!HoldsTable(written)) return;
  std::string table;
  const std::size_t head = TupleStart(sql, table);
  if (head == 0 || !SameName(table, written->name)) return;
  shape.table = BatchOf(written);
  if (shape.table < 0) return;
  shape.head = head;
  shape.placeholders = Placeholders(sql.substr(head));
  shape.columns = LookupCache::InsertedColumns(sql);
  SizeBatch(shape);
}

// The same for an insert the SQL layer described: whether its rows may wait,
// and their columns, come from the request; the text is only cut at its
// VALUES tuple, which a batch repeats.
void InsertBatches::ShapeRequestedTuple(std::string_view sql, const Request& request, const TableTraits* written,
                                        Shape& shape) {
  if (!HoldsTable(written) || request.columns == nullptr || request.columns->empty()) return;
  std::string table;
  const std::size_t head = TupleStart(sql, table);
  if (head == 0) return;
  shape.table = BatchOf(written);
  if (shape.table < 0) return;
  shape.head = head;
  shape.placeholders = request.columns->size();
  shape.columns.reserve(request.columns->size());
  for (const std::string& column : *request.columns) {
    std::string& upper = shape.columns.emplace_back(column);
    for (char& c : upper) c = UpperAscii(c);
  }
  SizeBatch(shape);
}

// The rows of a full batch and of one of its statements.
void InsertBatches::SizeBatch(Shape& shape) const {
  if (whole_ && !shape.columns.empty()) {
    shape.batchRows = kWholeBatchRows;
    return;
  }
  shape.batchRows = kBatchRows;
  while (shape.batchRows > 1 && shape.batchRows * shape.placeholders > kMaxValues) shape.batchRows /= 2;
  shape.statementRows = shape.batchRows;
  shape.batchRows *= statementsHeld_;
}

InsertBatches::Shape InsertBatches::ShapeOfText(std::string_view sql) {
  Shape shape;
  // Every word that names a table of the SQL layer's.
  for (std::size_t at = 0; at < sql.size();) {
    if (!IsWordCharacter(sql[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < sql.size() && IsWordCharacter(sql[end])) ++end;
    NoteNamed(TraitsOfTable(sql.substr(at, end - at)), shape);
    at = end;
  }
  std::string table;
  if (TupleStart(sql, table) != 0) ShapeTuple(sql, TraitsOfTable(table), shape);
  shape.passes = CannotReachGivenIdentities(sql, shape.named);
  const std::size_t start = SkipBlanks(sql, 0);
  if (FindWord(sql, "DELETE", start) == start)
    for (std::size_t i = 0; i < batches_.size(); ++i)
      if ((shape.named & (1u << i)) != 0 && GivesIdentities(static_cast<int>(i))) shape.deletes = true;
  return shape;
}

InsertBatches::Shape InsertBatches::ShapeOfRequest(std::string_view sql, const Request& request) {
  Shape shape;
  if (request.kind == Request::Kind::Lookup) {
    if (request.tables == nullptr || request.tablesTraits == nullptr) return ShapeOfText(sql);
    for (const TableTraits* table : *request.tablesTraits) NoteNamed(table, shape);
    shape.passes = RequestCannotReachGivenIdentities(request, shape.named);
    return shape;
  }
  // A table the SQL layer does not know (a catalog's language, its
  // supplier) has no rows held: the write names none of the held tables.
  const TableTraits* written = TraitsOf(request);
  NoteNamed(written, shape);
  if (written != nullptr && request.kind == Request::Kind::Insert && request.key.empty())
    ShapeRequestedTuple(sql, request, written, shape);
  shape.passes = request.kind == Request::Kind::Insert && RequestCannotReachGivenIdentities(request, shape.named);
  shape.deletes = request.kind == Request::Kind::Delete && written != nullptr && written->growsWithCatalog &&
                  written->referredTo;
  return shape;
}

bool InsertBatches::NamesTied(std::string_view table) const {
  for (const std::string& tied : tied_)
    if (SameName(tied, table)) return true;
  return false;
}

// A look-up reads, and an insert writes, nothing but the tables the SQL
// layer composed it of.
bool InsertBatches::RequestCannotReachGivenIdentities(const Request& request, unsigned named) const {
  if (!holdsGivenIdentities_ || !apart_) return false;
  for (std::size_t i = 0; i < batches_.size(); ++i)
    if ((named & (1u << i)) != 0 && GivesIdentities(static_cast<int>(i))) return false;
  if (request.kind == Request::Kind::Lookup) {
    for (const std::string& table : *request.tables)
      if (NamesTied(table)) return false;
    return true;
  }
  return !NamesTied(request.table);
}

// Only the program's own plain texts qualify: no parentheses in a look-up
// (no function, no subquery), nothing but names and placeholders in an
// insert, no quotes, no second statement.
bool InsertBatches::CannotReachGivenIdentities(std::string_view sql, unsigned named) const {
  if (!holdsGivenIdentities_ || !apart_) return false;
  for (std::size_t i = 0; i < batches_.size(); ++i)
    if ((named & (1u << i)) != 0 && GivesIdentities(static_cast<int>(i))) return false;
  for (const std::string& table : tied_)
    if (NamesTable(sql, table)) return false;
  if (sql.find_first_of("'\";") != std::string_view::npos) return false;
  const std::size_t start = SkipBlanks(sql, 0);
  if (FindWord(sql, "SELECT", start) == start) return sql.find('(') == std::string_view::npos;
  // An insert of placeholders: the single-row form (a RETURNING clause of
  // one column set aside), with names, commas and blanks before the tuple
  // and placeholders, commas and blanks in it.
  std::string_view insert, returned;
  if (!SplitReturning(sql, insert, returned)) return false;
  std::string table;
  const std::size_t tuple = TupleStart(insert, table);
  if (tuple == 0) return false;
  const std::size_t columns = insert.find('(');
  if (columns == std::string_view::npos || columns >= tuple) return false;
  for (std::size_t i = columns + 1; i < tuple; ++i) {
    const char c = insert[i];
    if (!(IsWordCharacter(c) || c == ',' || c == ' ' || c == ')' || c == '\n' || c == '\r' || c == '\t'))
      return false;
  }
  for (std::size_t i = tuple + 1; i + 1 < insert.size(); ++i) {
    const char c = insert[i];
    if (!(c == '?' || c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) return false;
  }
  return true;
}

void InsertBatches::KnowTiedTables(std::vector<std::string> tied, bool apart, bool referToEachOther) {
  for (std::string& table : tied)
    for (char& c : table) c = UpperAscii(c);
  tied_ = std::move(tied);
  apart_ = apart;
  givenInAnyOrder_ = apart && !referToEachOther;
  // The shapes were decided without this.
  shapes_.clear();
  last_ = nullptr;
}

bool InsertBatches::PassesGivenIdentities(std::string_view sql, const Request* request) {
  return ShapeOf(sql, request).passes;
}

bool InsertBatches::MayHold(std::string_view sql, std::size_t parameters, const Request* request) {
  const Shape& shape = ShapeOf(sql, request);
  return shape.table >= 0 && parameters > 0 && shape.placeholders == parameters;
}

void InsertBatches::Hold(std::string_view sql, const Params& row, std::vector<Statement>& before,
                         std::vector<Statement>& full) {
  const Shape& shape = ShapeOf(sql);
  const int table = shape.table;
  if (table < 0) return;
  const std::size_t batchRows = shape.batchRows;
  Batch& batch = batches_[static_cast<std::size_t>(table)];
  // Rows of one table keep their order, whatever their statement text: the
  // rows of the text before go out first.
  // The text and its columns stay with the batch while its rows come and go.
  if (batch.sql != sql) {
    // Copied first: taking the table may add shapes.
    std::vector<std::string> columns = shape.columns;
    if (!batch.rows.empty()) TakeTable(table, before);
    batch.sql.assign(sql);
    batch.columns = std::move(columns);
  }
  batch.rows.push_back(row);
  ++waiting_;
  for (const Value& value : row)
    if (const auto* text = std::get_if<std::string>(&value)) batch.textBytes += text->size();
  if (batch.rows.size() >= batchRows || batch.textBytes >= kMaxTextBytes) TakeTable(table, full);
}

void InsertBatches::TakeTable(int table, std::vector<Statement>& out) {
  Batch& batch = batches_[static_cast<std::size_t>(table)];
  if (batch.rows.empty() && batch.deletes.empty()) return;
  // The rows may refer to rows of the tables before them that still wait
  // (those of the other tables always may: to the products).
  if (!GivesIdentities(table) || !givenInAnyOrder_) TakeGivenIdentities(out, table);
  // The table's deletes were held before (or apart from) its rows.
  TakeDeletes(batch, out);
  if (batch.rows.empty()) return;
  // Statements of a power of two rows each (the largest that fits, then the
  // next): few statement texts to prepare, and few statements for any number
  // of rows, which matters when the product rows go out before another
  // table's full batch.
  const Shape& shape = ShapeOf(batch.sql);
  const std::size_t statementRows = shape.statementRows == 0 ? batch.rows.size() : shape.statementRows;
  InPowerOfTwoPieces(batch.rows.size(), statementRows, [&](std::size_t next, std::size_t size) {
    Statement statement;
    statement.table = batch.traits->name;
    statement.columns = shape.columns;
    // A batch sent whole goes by its columns alone.
    if (shape.statementRows != 0) statement.sql = MultiRowText(batch.sql, size);
    statement.rows = size;
    for (std::size_t i = 0; i < size; ++i) {
      Params& values = batch.rows[next + i];
      for (Value& value : values) statement.values.push_back(std::move(value));
    }
    out.push_back(std::move(statement));
  });
  waiting_ -= batch.rows.size();
  batch.rows.clear();
  batch.textBytes = 0;
}


Params* InsertBatches::HeldRowWithIdentity(int table, std::string_view key, std::int64_t identity) {
  Batch& batch = batches_[static_cast<std::size_t>(table)];
  if (batch.rows.empty()) return nullptr;
  const std::string_view first = !batch.columns.empty() ? std::string_view(batch.columns.front())
                                                        : FirstColumn(batch.sql);
  if (!SameName(first, key)) return nullptr;
  // Usually the row held last.
  for (auto row = batch.rows.rbegin(); row != batch.rows.rend(); ++row) {
    if (row->empty()) continue;
    const auto* value = std::get_if<std::int64_t>(&row->front());
    if (value && *value == identity) return &*row;
  }
  return nullptr;
}

bool InsertBatches::HoldUpdate(std::string_view sql, const Params& params, std::vector<Statement>& full,
                               const Request* request) {
  if (!holdsGivenIdentities_ || !apart_ || params.size() != 2) return false;
  const auto* value = std::get_if<std::int64_t>(&params[0]);
  const auto* identity = std::get_if<std::int64_t>(&params[1]);
  if (!value || !identity) return false;
  std::string table, column, key;
  if (request != nullptr) {
    // "UPDATE <table> SET <column> = ? WHERE <key> = ?", as the SQL layer composed it.
    if (request->kind != Request::Kind::Update || request->columns == nullptr || request->columns->size() != 1 ||
        request->key.empty())
      return false;
    table.assign(request->table);
    column = request->columns->front();
    key.assign(request->key);
  } else {
    if (sql.find_first_of("'\";") != std::string_view::npos) return false;
    if (!ParseKeyedUpdate(sql, table, column, key)) return false;
  }
  const TableTraits* traits = request != nullptr ? TraitsOf(*request) : TraitsOfTable(table);
  const int index = TakesGivenIdentities(traits) ? BatchOf(traits) : -1;
  if (index < 0 || SameName(column, key)) return false;
  Params* heldRow = HeldRowWithIdentity(index, key, *identity);
  if (heldRow == nullptr) return false;
  // The insert gives the column: the held row takes the new value.
  const std::vector<std::string>& inserted = ShapeOf(batches_[static_cast<std::size_t>(index)].sql).columns;
  for (std::size_t i = 0; i < inserted.size() && i < heldRow->size(); ++i)
    if (SameName(inserted[i], column)) {
      (*heldRow)[i] = *value;
      return true;
    }
  Updates* updates = nullptr;
  for (Updates& held : updates_)
    if (held.table == index && SameName(held.column, column) && SameName(held.key, key)) updates = &held;
  if (updates == nullptr) {
    updates = &updates_.emplace_back();
    updates->table = index;
    updates->tableName = table;
    updates->column = column;
    updates->key = key;
  }
  for (auto& row : updates->rows)
    if (row.first == *identity) {
      row.second = *value;
      return true;
    }
  updates->rows.emplace_back(*identity, *value);
  ++waiting_;
  if (updates->rows.size() >= kBatchRows) {
    TakeGivenIdentities(full);
    TakeUpdates(full);
  }
  return true;
}

void InsertBatches::TakeUpdates(std::vector<Statement>& out) {
  for (Updates& updates : updates_) {
    InPowerOfTwoPieces(updates.rows.size(), kBatchRows, [&](std::size_t next, std::size_t size) {
      Statement statement = HeldChanges(Statement::Kind::Update, updates.tableName);
      statement.sql = "UPDATE " + updates.tableName + " SET " + updates.column + " = v.c FROM (VALUES ";
      for (std::size_t i = 0; i < size; ++i) {
        if (i) statement.sql += ',';
        statement.sql += "(CAST(? AS BIGINT), CAST(? AS BIGINT))";
        statement.values.emplace_back(updates.rows[next + i].first);
        statement.values.emplace_back(updates.rows[next + i].second);
      }
      statement.sql += ") AS v (k, c) WHERE " + updates.tableName + "." + updates.key + " = v.k";
      statement.rows = size;
      out.push_back(std::move(statement));
    });
    waiting_ -= updates.rows.size();
  }
  updates_.clear();
  TakeRowChanges(out);
}

std::vector<InsertBatches::Statement> InsertBatches::TakeNamedBy(std::string_view sql, const Request* request) {
  std::vector<Statement> out;
  if (waiting_ == 0) return out;
  const Shape& shape = ShapeOf(sql, request);
  if (shape.deletes) return TakeAll();
  // Copied: taking a table may add shapes.
  const unsigned named = shape.named;
  const bool passes = shape.passes;
  if (!passes) {
    TakeGivenIdentities(out);
    TakeUpdates(out);
  }
  for (const int table : inWriteOrder_)
    if ((named & (1u << table)) != 0) TakeTable(table, out);
  return out;
}

// The waiting rows of the tables with given identities (those before
// `before` in write order, when given), in write order.
void InsertBatches::TakeGivenIdentities(std::vector<Statement>& out, int before) {
  for (const int table : inWriteOrder_) {
    if (table == before) return;
    if (GivesIdentities(table)) TakeTable(table, out);
  }
}

std::vector<InsertBatches::Statement> InsertBatches::TakeAll() {
  std::vector<Statement> out;
  TakeGivenIdentities(out);
  TakeUpdates(out);
  for (const int table : inWriteOrder_) TakeTable(table, out);
  return out;
}

void InsertBatches::Drop() {
  for (Batch& batch : batches_) {
    batch.rows.clear();
    batch.textBytes = 0;
    batch.deletes.clear();
  }
  updates_.clear();
  rowChanges_.rows.clear();
  rowChanges_.textBytes = 0;
  waiting_ = 0;
}

void InsertBatches::TakeDeletes(Batch& batch, std::vector<Statement>& out) {
  if (batch.deletes.empty()) return;
  InPowerOfTwoPieces(batch.deletes.size(), kBatchRows, [&](std::size_t next, std::size_t size) {
    Statement statement = HeldChanges(Statement::Kind::Delete, batch.deleteTable);
    statement.sql = "DELETE FROM " + batch.deleteTable + " WHERE " + batch.deleteKey + " IN (";
    for (std::size_t i = 0; i < size; ++i) {
      statement.sql += i == 0 ? "?" : ", ?";
      statement.values.emplace_back(batch.deletes[next + i]);
    }
    statement.sql += ')';
    statement.rows = size;
    out.push_back(std::move(statement));
  });
  waiting_ -= batch.deletes.size();
  batch.deletes.clear();
}

}  // namespace zorvan::db
