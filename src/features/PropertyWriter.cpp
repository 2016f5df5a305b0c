// The property group and property writer: the Save operations of the feature
// system records and the mapping of a property to its group.
#include <memory>
#include <stdexcept>
#include <string>

#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/RunValues.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "features/FeatureRecords.h"
#include "header/CatalogHeader.h"

namespace zorvan::features {
namespace {

// Message numbers for the upload log. 171 serves both a mapping whose insert failed and one that
// was not tried for want of an id; the message written after it, 287 or 288, tells them apart.
constexpr int kPropertyInsertFailed = 167;
constexpr int kPropertyAlreadyMapped = 168;
constexpr int kMappingInsertFailed = 171;
constexpr int kGroupAlreadyPresent = 202;
constexpr int kGroupInsertFailed = 204;
constexpr int kPropertyAlreadyPresent = 230;
constexpr int kFailureDetail = 286;
constexpr int kFeatureContext = 287;
constexpr int kMappingSkipped = 288;

// Throws rather than returning null, so that inside FeatureGroupRecord::Save a missing header ends
// in the same handler as a database failure: logged, with no group row written.
const header::CatalogHeader& RequireHeader(bmecat::CatalogStore& store) {
  const header::CatalogHeader* header = header::GetCatalogHeader(store);
  if (header == nullptr) throw std::runtime_error("the document has no registered catalog header");
  return *header;
}

std::int32_t AsId(const db::Value& value) { return static_cast<std::int32_t>(db::AsInteger(value, 0)); }

// Inserts one row through an insert recordset; returns the new identity (0
// for a table without one).
template <typename SetColumns>
std::int32_t InsertRow(db::Connection* catalog, std::string_view table, SetColumns setColumns) {
  // The order matters: the columns are set on the open recordset, UpdateRecordset writes the row,
  // and the identity is read back before the close. If a step throws, the unique_ptr releases the
  // recordset and the exception reaches the caller's handler.
  std::unique_ptr<db::Recordset> row = db::OpenInsertRecordset(catalog, table);
  if (!row) throw std::runtime_error("no recordset for " + std::string(table));
  setColumns(*row);
  db::UpdateRecordset(*row);
  std::int32_t id = 0;
  const std::string_view identity = db::IdentityColumnOf(table);
  if (!identity.empty()) id = AsId(db::GetFieldValue(*row, identity));
  db::CloseRecordset(*row);
  return id;
}

}  // namespace

void LogFailureDetail(UploadLog& log, int level, const std::exception& failure) {
  if (const auto* dbError = dynamic_cast<const db::DbError*>(&failure)) {
    log.WriteMessage(level, kFailureDetail, dbError->driverText(), dbError->sqlState(), dbError->sql());
  } else {
    // The two empty strings take the places of the SQL state and the statement, so the message
    // gets three arguments either way.
    log.WriteMessage(level, kFailureDetail, std::string(failure.what()), std::string(), std::string());
  }
}

// On an exception propertyGroupId_ keeps its earlier value, 0 after a full reset, and with 0
// MapPropertyToGroup skips the templates. S_OK lets FeatureSystemRecord::Save go on to them in any
// case.
Result FeatureGroupRecord::Save(db::Connection* catalog, db::Connection* /*common*/) {
  UploadLog& log = environment_.log;
  try {
    const header::CatalogHeader& header = RequireHeader(environment_.store);
    const std::int64_t supplier = header.businessPartnerId();
    static const db::LookupOf kGroup({"PROPERTYGROUP"}, {"PROPERTYGROUPFEATUREID", "SUPPLIERID"});
    const std::int32_t found = db::LookupNumber(
        kGroup, "SELECT PROPERTYGROUPID FROM PROPERTYGROUP WHERE PROPERTYGROUPFEATUREID = ? AND SUPPLIERID = ?", catalog,
        {featureGroupId_.str(), supplier});
    if (found >= 1) {
      // The row is reused as it stands: its stored name is neither compared nor updated. The
      // reader has a group of 12 templates saved twice, after the tenth and at its end, so the
      // second save looks for the row the first one inserted.
      propertyGroupId_ = found;
      log.WriteMessage(kWarning, kGroupAlreadyPresent, featureGroupName_.str(), header.supplierName());
    } else {
      propertyGroupId_ = InsertRow(catalog, "PROPERTYGROUP", [&](db::Recordset& row) {
        db::SetFieldValue(row, "PROPERTYGROUPNAME", featureGroupName_.str());
        db::SetFieldValue(row, "PROPERTYGROUPFEATUREID", featureGroupId_.str());
        db::SetFieldValue(row, "SUPPLIERID", supplier);
      });
      // An entry marks the group as made in this run and holds its mapped names, none at first;
      // MapPropertyToGroup then asks it instead of the database.
      if (propertyGroupId_ >= 1) environment_.values.runPropertyGroups.try_emplace(propertyGroupId_);
    }
  } catch (const std::exception& failure) {
    log.WriteMessage(kError, kGroupInsertFailed, featureGroupName_.str());
    LogFailureDetail(log, kError, failure);
  }
  return S_OK;
}

Result FeatureTemplateRecord::Save(db::Connection* catalog, db::Connection* /*common*/) {
  UploadLog& log = environment_.log;
  try {
    // Properties are found by name alone, whatever their group or supplier.
    static const db::LookupOf kProperty({"PROPERTY"}, {"PROPERTYNAME"});
    const std::int32_t found =
        db::LookupNumber(kProperty, "SELECT PROPERTYID FROM PROPERTY WHERE PROPERTYNAME = ?", catalog, {name_.str()});
    if (found >= 1) {
      // The row's own DATATYPE is neither read nor changed, and the property is not entered into
      // listedProperties.
      propertyId_ = found;
      log.WriteMessage(kWarning, kPropertyAlreadyPresent, name_.str());
    } else {
      propertyId_ = InsertRow(catalog, "PROPERTY", [&](db::Recordset& row) {
        db::SetFieldValue(row, "PROPERTYNAME", name_.str());
        db::SetFieldValue(row, "DATATYPE", std::int64_t{dataType_});
      });
      // The article features writer numbers the values of listed properties
      // made in this run; an existing entry keeps its count.
      if (dataType_ == kListed && propertyId_ >= 1) environment_.values.listedProperties.emplace(propertyId_, 0);
    }
  } catch (const std::exception& failure) {
    log.WriteMessage(kError, kPropertyInsertFailed, name_.str());
    LogFailureDetail(log, kError, failure);
  }
  return S_OK;
}

Result FeatureSystemRecord::MapPropertyToGroup(db::Connection* catalog, const FeatureTemplateRecord& featureTemplate) {
  UploadLog& log = environment_.log;
  // Without both ids a mapping row would point at no property or no group.
  if (group_.propertyGroupId() < 1 || featureTemplate.propertyId() < 1) {
    log.WriteMessage(kWarning, kMappingInsertFailed);
    log.WriteMessage(kWarning, kMappingSkipped, featureTemplate.name());
    return S_OK;
  }
  try {
    auto& runGroups = environment_.values.runPropertyGroups;
    const auto runGroup = runGroups.find(group_.propertyGroupId());
    bool mapped = false;
    // For a group inserted in this run the names mapped so far are kept in memory; for another
    // group the database is asked. Both ways compare the property's name, not its id.
    if (runGroup != runGroups.end()) {
      mapped = runGroup->second.count(featureTemplate.name()) != 0;
    } else {
      static const db::LookupOf kMapped({"PROPSBYPROPGROUP", "PROPERTY"});
      mapped = db::LookupNumber(kMapped,
                                "SELECT PROPERTYID FROM PROPSBYPROPGROUP WHERE PROPERTYGROUPID = ? AND PROPERTYID IN ( "
                                "SELECT PROPERTYID FROM PROPERTY WHERE  PROPERTYID = PROPSBYPROPGROUP.PROPERTYID AND "
                                "PROPERTYNAME = ? )",
                                catalog, {std::int64_t{group_.propertyGroupId()}, featureTemplate.name()}) >= 1;
    }
    // A name given twice in one new group is mapped once: the first "Width" adds a row and an
    // entry, the second finds a count of 1 and only logs a warning.
    if (mapped) {
      log.WriteMessage(kWarning, kPropertyAlreadyMapped, featureTemplate.name());
    } else {
      InsertRow(catalog, "PROPSBYPROPGROUP", [&](db::Recordset& row) {
        db::SetFieldValue(row, "PROPERTYID", std::int64_t{featureTemplate.propertyId()});
        db::SetFieldValue(row, "PROPERTYGROUPID", std::int64_t{group_.propertyGroupId()});
        db::SetFieldValue(row, "SEQUENCE", std::int64_t{featureTemplate.order()});
      });
      // The name is the one stored: the record cuts it to the column's width.
      if (runGroup != runGroups.end()) runGroup->second.emplace(featureTemplate.name(), featureTemplate.propertyId());
    }
  } catch (const std::exception& failure) {
    // Logged as a warning, unlike the failures of the group and template saves. The name is
    // recorded after the insert, so a failed insert leaves no entry and a repeat of the name tries
    // again.
    log.WriteMessage(kWarning, kMappingInsertFailed);
    log.WriteMessage(kWarning, kFeatureContext, group_.featureGroupName(), featureTemplate.name());
    LogFailureDetail(log, kWarning, failure);
  }
  return S_OK;
}

// The group goes first because each mapping needs its id, and each template is saved before it is
// mapped for the same reason. The three calls log the failures they catch and return S_OK, so one
// failed template does not hold back the next.
Result FeatureSystemRecord::Save(db::Connection* catalog, db::Connection* common) {
  const Result groupSaved = group_.Save(catalog, common);
  if (Failed(groupSaved)) return groupSaved;
  for (int i = 0; i < templateCount_; ++i) {
    FeatureTemplateRecord& slot = templates_[static_cast<std::size_t>(i)];
    const Result saved = slot.Save(catalog, common);
    if (Failed(saved)) return saved;
    const Result mapped = MapPropertyToGroup(catalog, slot);
    if (Failed(mapped)) return mapped;
  }
  return S_OK;
}

}  // namespace zorvan::features
