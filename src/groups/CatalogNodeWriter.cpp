// The catalog node writer: Save and InsertProductCategory of CatalogGroupRecord.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/RunValues.h"
#include "db/ConnectionLost.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "groups/CatalogGroupRecord.h"
#include "header/CatalogHeader.h"
#include "header/InsertIcon.h"

namespace zorvan::groups {
namespace {

constexpr int kParentNotPresent = 102;
constexpr int kNodeRecordsetNotOpened = 104;
constexpr int kRecordsetNotCreated = 105;
constexpr int kNodeInsertFailed = 106;
constexpr int kCategoryInsertFailed = 107;
constexpr int kGroupContext = 285;
constexpr int kFailureDetail = 286;
constexpr int kGroupKeyTooLong = 453;  // group, element, text, width

// The NODEID of a group of this catalog, found through the index on
// (CATALOGID, GROUPID). Both values are bound.
const db::LookupOf& ParentLookup() {
  static const db::LookupOf kParentLookup(
      [](const db::SqlDialect& dialect) {
        return "SELECT " + dialect.FirstRowPrefix() + "NODEID FROM " +
               dialect.TableWithIndex("CATALOGNODE", "IDX_CATALOGNODE_1") + " WHERE CATALOGID = ? AND GROUPID = ?" +
               dialect.FirstRowSuffix();
      },
      {"CATALOGNODE"}, {"CATALOGID", "GROUPID"}, {"NODEID"});
  return kParentLookup;
}

std::int32_t AsId(const db::Value& value) { return static_cast<std::int32_t>(db::AsInteger(value, 0)); }

}  // namespace

void CatalogGroupRecord::LogGroupContext(int level, bool detailFollows) const {
  // With the database's detail after it, the record line follows that.
  if (detailFollows)
    log_.WriteLeadingMessage(level, kGroupContext, groupId(), parentId());
  else
    log_.WriteMessage(level, kGroupContext, groupId(), parentId());
}

bool CatalogGroupRecord::RefuseOverlongKeys() const {
  const std::pair<const BoundedText*, const char*> keys[] = {{&groupId_, "GROUP_ID"}, {&parentId_, "PARENT_ID"}};
  for (const auto& [field, element] : keys) {
    if (!field->overlong()) continue;
    const std::string group = groupId_.overlong() ? groupId_.given() : groupId_.str();
    log_.WriteMessage(kError, kGroupKeyTooLong, group, std::string(element), field->given(), field->capacity());
    return true;
  }
  return false;
}

void CatalogGroupRecord::LogFailureDetail(int level, const std::exception& failure) const {
  if (const auto* dbError = dynamic_cast<const db::DbError*>(&failure)) {
    log_.WriteMessage(level, kFailureDetail, dbError->driverText(), dbError->sqlState(), dbError->sql());
  } else {
    log_.WriteMessage(level, kFailureDetail, std::string(failure.what()), std::string(), std::string());
  }
}

void CatalogGroupRecord::ReportMissingParent() {
  const ScopedRecord named(log_, RecordContext{kGroupRecordElement, {}, groupId_.str(), line_});
  log_.WriteLeadingMessage(kError, kParentNotPresent);
  LogGroupContext(kError);
  outcome_ = SaveOutcome::Skipped;
}

Result CatalogGroupRecord::Save(db::Connection* catalog, db::Connection* /*common*/) {
  outcome_ = SaveOutcome::NotSaved;
  if (!hasData_) return S_OK;  // a slot of the batch that holds no group
  // Every way out below leaves the group refused unless it was written or waits.
  outcome_ = SaveOutcome::Skipped;
  // A batch is written after its groups were read: each names itself.
  const ScopedRecord named(log_, RecordContext{kGroupRecordElement, {}, groupId_.str(), line_});
  if (RefuseOverlongKeys()) return S_OK;
  try {
    const header::CatalogHeader* header = header::GetCatalogHeader(store_);
    if (header == nullptr) throw std::runtime_error("the document has no registered catalog header");

    const std::int32_t catalogDbId = header->catalogDbId();
    if (!parentId_.empty() && parentId_.str() != "0") {
      const std::int32_t parent =
          db::LookupNumber(ParentLookup(), catalog, {std::int64_t{catalogDbId}, parentId_.str()});
      if (parent == -1) {
        // Nothing is written yet: the group can be tried again as it is.
        if (mayWaitForParent_)
          outcome_ = SaveOutcome::WaitsForParent;
        else
          ReportMissingParent();
        return S_OK;
      }
      parentNodeId_ = parent;
    }

    if (nodeType_ == kLeafNode) InsertProductCategory(catalog);

    std::unique_ptr<db::Recordset> node;
    try {
      node = db::OpenInsertRecordset(catalog, "CATALOGNODE");
    } catch (const std::exception& failure) {
      log_.WriteLeadingMessage(kError, kNodeRecordsetNotOpened);
      LogGroupContext(kError, true);
      LogFailureDetail(kError, failure);
      return E_FAIL;
    }
    if (!node) {
      log_.WriteLeadingMessage(kError, kRecordsetNotCreated);
      LogGroupContext(kError);
      return E_FAIL;
    }

    // The group's own image replaces the catalog's icon.
    std::int32_t iconId = header->iconId();
    if (!mimeSource_.empty()) {
      const std::int32_t ownIcon = header::InsertIcon(mimeSource_.str(), catalog);
      if (ownIcon > 0) iconId = ownIcon;
    }

    // The columns a node may leave empty are named for every node, NULL
    // where it has no value: one statement text for roots, inner nodes and
    // leaves, whose rows can then be sent together.
    db::SetFieldValue(*node, "CATALOGID", std::int64_t{header->catalogDbId()});
    db::SetFieldValue(*node, "PARENTNODEID", parentNodeId_ != 0 ? db::Value(std::int64_t{parentNodeId_}) : db::Value());
    db::SetFieldValue(*node, "ICONID", iconId > 0 ? db::Value(std::int64_t{iconId}) : db::Value());
    db::SetFieldValue(*node, "CATEGORYID", categoryId_ > 0 ? db::Value(std::int64_t{categoryId_}) : db::Value());
    db::SetFieldValue(*node, "NODENAME", groupName_.str());
    db::SetFieldValue(*node, "SEQUENCE", std::int64_t{sequence_});
    db::SetFieldValue(*node, "NODETYPE", std::int64_t{nodeType_});
    db::SetFieldValue(*node, "NODEDESCRIPTION", groupDescription_.str());
    db::SetFieldValue(*node, "GROUPID", groupId_.str());
    if (!userDefinedExtension_.empty()) db::SetFieldValue(*node, "USERDEFINEDEXTENSION", userDefinedExtension_.str());
    db::UpdateRecordset(*node);
    outcome_ = SaveOutcome::Written;
    db::CloseRecordset(*node);
    ++values_.counters.groupsWritten;
  } catch (const std::exception& failure) {
    log_.WriteLeadingMessage(kError, kNodeInsertFailed);
    LogGroupContext(kError, true);
    LogFailureDetail(kError, failure);
  } catch (const db::ConnectionLost&) {
    // Not a failure of this group: the run ends.
    throw;
  } catch (...) {
    log_.WriteLeadingMessage(kError, kNodeInsertFailed);
    LogGroupContext(kError);
  }
  return S_OK;
}

Result CatalogGroupRecord::InsertProductCategory(db::Connection* catalog) {
  const header::CatalogHeader* header = header::GetCatalogHeader(store_);
  if (header == nullptr) throw std::runtime_error("the document has no registered catalog header");

  const std::string fullName = groupName_.str() + "-" + groupId_.str() + "-" + header->supplierName();
  BoundedText categoryName(categoryNameWidth_ > 0 ? categoryNameWidth_ : BoundedText::kUnlimited);
  categoryName.SetOwner(&owner_);
  categoryName.Append(fullName, log_, "PRODUCTCATEGORY.CATEGORYNAME");

  std::unique_ptr<db::Recordset> category;
  try {
    category = db::OpenInsertRecordset(catalog, "PRODUCTCATEGORY");
    if (!category) throw std::runtime_error("no recordset for PRODUCTCATEGORY");
    db::SetFieldValue(*category, "CATEGORYNAME", categoryName.str());
    db::SetFieldValue(*category, "CATEGORYCLASSIFICATION", std::string());
    db::SetFieldValue(*category, "UNSPSCCODE", std::string());
    db::SetFieldValue(*category, "VERSION", header->catalogVersion());
    db::SetFieldValue(*category, "BUSINESSPARTNERID", std::int64_t{header->businessPartnerId()});
    db::SetFieldValue(*category, "SUPPLIERCATALOGID", header->supplierCatalogId());
    db::UpdateRecordset(*category);
  } catch (const std::exception& failure) {
    log_.WriteLeadingMessage(kError, kCategoryInsertFailed, groupName_.str());
    LogGroupContext(kError, true);
    LogFailureDetail(kError, failure);
    return S_OK;
  }
  // A failure reading the new id leaves this operation (the node is then not written).
  categoryId_ = AsId(db::GetFieldValue(*category, "CATEGORYID"));
  db::CloseRecordset(*category);
  return S_OK;
}

}  // namespace zorvan::groups
