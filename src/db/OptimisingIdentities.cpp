#include "db/OptimisingConnection.h"

#include <utility>

#include "db/SqlName.h"

namespace zorvan::db {

namespace {
constexpr std::size_t kGivenIdentityLimit = 1000;  // insert texts kept at most
}  // namespace

// A new product's identity is read back at once, which would make its
// insert the one statement per article that waits for a server; so is that
// of a category or node of the group tree. Inside an optimistic transaction
// of a backend that draws identities ahead, the row waits instead with the
// identity given, and the caller is answered with it.
bool OptimisingConnection::HoldWithGivenIdentity(std::string_view sql, const Params& params, ResultSet& result,
                                                 const WriteRequest* request) {
  const GivenIdentity* given = GivenIdentityFor(sql, params.size(), request);
  if (given == nullptr) return false;
  std::optional<std::int64_t> identity;
  try {
    identity = backend_->NextIdentity(given->table, given->column, *this);
  } catch (const DbError& error) {
    NoteFailure(error);
    throw;
  }
  if (!identity) return false;
  Params row;
  row.reserve(params.size() + 1);
  row.emplace_back(*identity);
  row.insert(row.end(), params.begin(), params.end());
  std::vector<InsertBatches::Statement> before, full;
  held_.Hold(given->sql, row, before, full);
  SendHeld(std::move(before));
  SendHeld(std::move(full));
  result.columns = {given->column};
  result.rows = {{Value(*identity)}};
  return true;
}

std::string OptimisingConnection::WithGivenIdentity(const WriteRequest& request,
                                                    std::vector<std::string>& columns) const {
  if (request.kind != WriteRequest::Kind::Insert || request.key.empty() || request.columns == nullptr ||
      request.columns->empty())
    return {};
  columns.clear();
  columns.reserve(request.columns->size() + 1);
  columns.emplace_back(request.key);
  for (const std::string& column : *request.columns) {
    // A caller that gives the identity itself gets it back as given.
    if (SameName(column, request.key)) return {};
    columns.push_back(column);
  }
  return Dialect().InsertReturningIdentity(request.table, columns, {});
}

const OptimisingConnection::GivenIdentity* OptimisingConnection::GivenIdentityFor(std::string_view sql,
                                                                                 std::size_t parameters,
                                                                                 const WriteRequest* request) {
  auto found = givenIdentities_.find(sql);
  if (found == givenIdentities_.end()) {
    if (givenIdentities_.size() >= kGivenIdentityLimit) givenIdentities_.clear();
    std::optional<GivenIdentity> given;
    GivenIdentity candidate;
    // The insert with the identity given is described as the caller's was.
    std::vector<std::string> columns;
    WriteRequest givenRequest;
    if (request != nullptr) {
      candidate.sql = WithGivenIdentity(*request, columns);
      candidate.table = request->table;
      candidate.column = request->key;
      givenRequest.table = candidate.table;
      givenRequest.columns = &columns;
      givenRequest.traits = TraitsOf(*request);
    } else {
      candidate.sql = InsertBatches::WithGivenIdentity(sql, candidate.table, candidate.column);
    }
    const TableTraits* table = request != nullptr ? TraitsOf(*request) : TraitsOfTable(candidate.table);
    if (!candidate.sql.empty() && InsertBatches::TakesGivenIdentities(table) &&
        held_.MayHold(candidate.sql, parameters + 1, request != nullptr ? &givenRequest : nullptr)) {
      candidate.column = backend_->ReportedName(candidate.column);
      given = std::move(candidate);
    }
    found = givenIdentities_.emplace(std::string(sql), std::move(given)).first;
  }
  return found->second ? &*found->second : nullptr;
}

// What ties other tables to the rows with given identities is asked before
// each transaction; not known, nothing passes those rows.
void OptimisingConnection::LearnTiedTables() {
  std::vector<std::string> given;
  ForEachGrowingReferredTable([&given](const TableTraits& table) { given.emplace_back(table.name); });
  TiedTables tied = backend_->LearnTiedTables(given);
  held_.KnowTiedTables(std::move(tied.tables), tied.apart, tied.referToEachOther);
}

}  // namespace zorvan::db
