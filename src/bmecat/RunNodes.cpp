#include "bmecat/RunNodes.h"

#include "base/Unicode.h"
#include "bmecat/RunValues.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"

namespace zorvan::bmecat {
namespace {

// The form under which texts that the most lenient collation takes as equal
// meet: ASCII letters in lower case, trailing blanks and tabs removed.
std::string LenientKey(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string key(text);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Whether the catalog has any node: the one query that starts the knowledge,
// served by the index on CATALOGNODE (CATALOGID, ...).
bool AnyNodeIn(std::int32_t catalogDbId, db::Connection* connection) {
  const db::SqlDialect& dialect = connection->Dialect();
  const std::string sql =
      "SELECT " + dialect.FirstRowPrefix() + "NODEID FROM CATALOGNODE WHERE CATALOGID = ?" + dialect.FirstRowSuffix();
  static const db::LookupOf kAnyNode({"CATALOGNODE"}, {"CATALOGID"});
  return db::LookupNumber(kAnyNode, sql, connection, {std::int64_t{catalogDbId}}) != -1;
}

}  // namespace

void RunNodes::BeforeNodeWrite(std::int32_t catalogDbId, int transactionKind, db::Connection* connection) {
  if (state_ == State::Stopped) return;
  const bool usable =
      connection != nullptr && connection->Optimized() && transactionKind == kNewCatalog && catalogDbId > 0;
  if (state_ == State::Answering) {
    if (!usable || catalogDbId != catalogDbId_) Stop();
    return;
  }
  // The first node of the run: every later one reports here, so the
  // knowledge is complete from now on if the catalog has no node yet.
  state_ = State::Stopped;
  if (!usable) return;
  try {
    if (AnyNodeIn(catalogDbId, connection)) return;
  } catch (const db::DbError&) {
    return;
  }
  catalogDbId_ = catalogDbId;
  state_ = State::Answering;
}

void RunNodes::NoteNode(std::int32_t catalogDbId, int transactionKind, std::string_view groupId, std::int32_t nodeId,
                        std::int32_t categoryId) {
  if (state_ != State::Answering) return;
  if (transactionKind != kNewCatalog || catalogDbId != catalogDbId_ || !IsAscii(groupId) || nodeId <= 0) {
    Stop();
    return;
  }
  nodes_[LenientKey(groupId)].push_back(Node{std::string(groupId), nodeId, categoryId});
}

const RunNodes::Node* RunNodes::Find(std::int32_t catalogDbId, int transactionKind, std::string_view groupId,
                                     bool& none) const {
  none = false;
  if (state_ != State::Answering || transactionKind != kNewCatalog || catalogDbId != catalogDbId_ ||
      !IsAscii(groupId))
    return nullptr;
  const auto found = nodes_.find(LenientKey(groupId));
  if (found == nodes_.end()) {
    none = true;
    return nullptr;
  }
  // One node the database might take for this group id, of exactly this
  // text: it is the only row the database can return.
  const std::vector<Node>& candidates = found->second;
  if (candidates.size() == 1 && candidates.front().groupId == groupId) return &candidates.front();
  return nullptr;
}

std::optional<std::int32_t> RunNodes::NodeOf(std::int32_t catalogDbId, int transactionKind,
                                             std::string_view groupId) const {
  bool none = false;
  const Node* node = Find(catalogDbId, transactionKind, groupId, none);
  if (none) return -1;
  if (node == nullptr) return std::nullopt;
  return node->nodeId;
}

std::optional<std::int32_t> RunNodes::CategoryOf(std::int32_t catalogDbId, int transactionKind,
                                                 std::string_view groupId) const {
  bool none = false;
  const Node* node = Find(catalogDbId, transactionKind, groupId, none);
  if (none) return -1;
  if (node == nullptr) return std::nullopt;
  return node->categoryId > 0 ? node->categoryId : -1;
}

void RunNodes::Stop() {
  state_ = State::Stopped;
  nodes_.clear();
}

}  // namespace zorvan::bmecat
