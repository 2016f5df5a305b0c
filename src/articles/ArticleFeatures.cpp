#include "articles/ArticleFeatures.h"

#include "articles/ArticleFeatureGroup.h"
#include "articles/ArticleRecord.h"
#include "base/UploadLog.h"
#include "bmecat/RunValues.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "features/FeatureRecords.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

// Messages of the feature values a product does not get.
constexpr int kGroupNotFound = 400;          // article, group name, group id, values
constexpr int kGroupNotFoundOnUpdate = 401;  // the same, the earlier values removed
constexpr int kNotAPropertyOfTheGroup = 402; // article, value, feature, group
constexpr int kRepeatedFeature = 403;        // article, value, feature
constexpr int kLaterBlockNotLoaded = 404;    // article, group, values
constexpr int kNoGroupNamed = 405;           // article, values
constexpr int kNoGroupNamedOnUpdate = 406;   // the same, the earlier values removed

// How a block names its group in the log: by its name, or by its id when it
// gives no name.
const std::string& GroupReference(const ArticleFeatureGroup& group) {
  return group.groupName().empty() ? group.groupId() : group.groupName();
}

const db::SqlDialect& DialectOf(db::Connection* connection) {
  if (!connection) throw db::DbError(E_POINTER, "", "no catalog connection", "");
  return connection->Dialect();
}

// A property this run did not make (an earlier run made it, or the feature
// system found it present): whether its values are listed, asked once per
// run; a listed one goes on from its highest SEQUENCEID.
bool LearnListedProperty(bmecat::RunValues& values, std::int32_t propertyId, db::Connection* connection) {
  if (values.unlistedProperties.count(propertyId) != 0) return false;
  static const db::LookupOf kDataType({"PROPERTY"}, {"PROPERTYID"});
  const std::int32_t dataType = db::LookupNumber(kDataType, "SELECT DATATYPE FROM PROPERTY WHERE PROPERTYID=?",
                                                 connection, {std::int64_t{propertyId}});
  if (dataType != features::kListed) {
    values.unlistedProperties.insert(propertyId);
    return false;
  }
  static const db::LookupOf kLastListed({"PROPERTYENUM"}, {"PROPERTYID"});
  const std::int32_t last = db::LookupNumber(kLastListed, "SELECT MAX(SEQUENCEID) FROM PROPERTYENUM WHERE PROPERTYID=?",
                                             connection, {std::int64_t{propertyId}});
  values.listedProperties.emplace(propertyId, last > 0 ? last : 0);
  return true;
}

}  // namespace

namespace {

// The block's property group and the reference of the block that found it.
struct FoundGroup {
  std::int32_t id = -1;
  const std::string* reference = nullptr;
};

FoundGroup FindGroup(const ArticleFeatureGroup& group, std::int64_t supplierId, db::Connection* connection) {
  const db::SqlDialect& dialect = DialectOf(connection);
  // The name, when the block gives one, comes first; a block that gives
  // neither name nor id is looked up by its empty name.
  if (!group.groupName().empty() || group.groupId().empty()) {
    static const db::LookupOf kByName({"PROPERTYGROUP"}, {"SUPPLIERID", "PROPERTYGROUPNAME"});
    const std::int32_t byName =
        db::LookupNumber(kByName,
                         "SELECT " + dialect.FirstRowPrefix() +
                             "PROPERTYGROUPID FROM PROPERTYGROUP WHERE SUPPLIERID = ? AND  PROPERTYGROUPNAME =?" +
                             dialect.FirstRowSuffix(),
                         connection, {supplierId, group.groupName()});
    if (byName != -1 || group.groupId().empty()) return {byName, &group.groupName()};
  }
  // The id the feature system's group was stored with (PROPERTYGROUPFEATUREID).
  static const db::LookupOf kByFeatureId({"PROPERTYGROUP"}, {"SUPPLIERID", "PROPERTYGROUPFEATUREID"});
  return {db::LookupNumber(kByFeatureId,
                           "SELECT " + dialect.FirstRowPrefix() +
                               "PROPERTYGROUPID FROM PROPERTYGROUP WHERE SUPPLIERID = ? AND PROPERTYGROUPFEATUREID = ?" +
                               dialect.FirstRowSuffix(),
                           connection, {supplierId, group.groupId()}),
          &group.groupId()};
}

}  // namespace

std::int32_t FindPropertyGroup(const ArticleFeatureGroup& group, std::int64_t supplierId,
                               db::Connection* connection) {
  return FindGroup(group, supplierId, connection).id;
}

std::int32_t InsertProductFeatures(ArticleRecord& article, db::Connection* connection, ArticleFeatureGroup& group) {
  const db::SqlDialect& dialect = DialectOf(connection);
  const header::CatalogHeader* header = article.catalogHeader();
  const std::int64_t supplierId = header ? header->businessPartnerId() : 0;
  UploadLog& log = article.log();

  const FoundGroup found = FindGroup(group, supplierId, connection);
  if (found.id == -1) return -1;
  const std::int32_t propertyGroupId = found.id;
  const std::string& groupReference = *found.reference;

  const std::string propertySql =
      "select " + dialect.FirstRowPrefix() +
      "PROPERTYID from PROPERTY where PROPERTYNAME =? AND PROPERTYID in "
      "(select PROPERTYID from PROPSBYPROPGROUP where PROPERTYGROUPID = ?)" +
      dialect.FirstRowSuffix();
  static const db::LookupOf kPropertyOfGroup({"PROPERTY", "PROPSBYPROPGROUP"});
  static const db::InsertOf kValue("PRODUCTPROPVALUE", {"PRODUCTID", "PROPERTYID", "VALUE"});
  // A group this run made holds only the properties the run mapped to it.
  const auto& runGroups = article.context().values.runPropertyGroups;
  const auto runGroup = runGroups.find(propertyGroupId);
  // Map order: by the names' character code; a feature's values in document order.
  for (const auto& [name, values] : group.features()) {
    std::int32_t propertyId = -1;
    if (runGroup != runGroups.end()) {
      const auto mapped = runGroup->second.find(name);
      if (mapped != runGroup->second.end()) propertyId = mapped->second;
    } else {
      propertyId = db::LookupNumber(kPropertyOfGroup, propertySql, connection, {name, std::int64_t{propertyGroupId}});
    }
    if (propertyId == -1) {
      for (const std::string& value : values)
        log.WriteMessage(kWarning, kNotAPropertyOfTheGroup, article.partNumber.str(), value, name, groupReference);
      continue;
    }
    for (const std::string& value : values) {
      try {
        db::Write(connection, kValue, {std::int64_t{article.productId}, std::int64_t{propertyId}, value});
        RecordListedValue(article.context(), propertyId, value, connection);
      } catch (const db::DbError& error) {
        log.WriteMessage(kError, 158, static_cast<long>(article.productId));
        log.WriteMessage(kDetail, 320, name, error.sqlState(), error.driverText());
      }
    }
  }
  for (const ArticleFeatureGroup::RepeatedFeature& feature : group.repeated())
    for (const std::string& value : feature.values)
      log.WriteMessage(kWarning, kRepeatedFeature, article.partNumber.str(), value, feature.name);
  return propertyGroupId;
}

void WriteProductFeatures(ArticleRecord& article, db::Connection* connection, EarlierFeatureValues earlier,
                          std::int32_t storedGroup) {
  auto& groups = article.featureGroups();
  if (groups.empty()) return;
  UploadLog& log = article.log();
  ArticleFeatureGroup& first = *groups.front();
  const std::int32_t propertyGroupId = InsertProductFeatures(article, connection, first);
  if (propertyGroupId != -1) {
    if (propertyGroupId != storedGroup) SetProductPropertyGroup(article, propertyGroupId, connection);
  } else if (first.groupName().empty() && first.groupId().empty()) {
    log.WriteMessage(kWarning, earlier == EarlierFeatureValues::Removed ? kNoGroupNamedOnUpdate : kNoGroupNamed,
                     article.partNumber.str(), static_cast<int>(first.ValueCount()));
  } else {
    log.WriteMessage(kWarning, earlier == EarlierFeatureValues::Removed ? kGroupNotFoundOnUpdate : kGroupNotFound,
                     article.partNumber.str(), first.groupName(), first.groupId(),
                     static_cast<int>(first.ValueCount()));
  }
  // The product has one property group: a later block's values have no place.
  for (std::size_t i = 1; i < groups.size(); ++i) {
    const std::size_t values = groups[i]->ValueCount();
    if (values > 0)
      log.WriteMessage(kWarning, kLaterBlockNotLoaded, article.partNumber.str(), GroupReference(*groups[i]),
                       static_cast<int>(values));
  }
}

void SetProductPropertyGroup(ArticleRecord& article, std::int32_t propertyGroupId, db::Connection* connection) {
  try {
    static const db::UpdateOf kPropertyGroup("PRODUCT", "PROPERTYGROUPID", "PRODUCTID");
    db::Write(connection, kPropertyGroup, {std::int64_t{propertyGroupId}, std::int64_t{article.productId}});
  } catch (const db::DbError&) {
    article.log().WriteMessage(kError, 159, static_cast<int>(propertyGroupId), static_cast<int>(article.productId));
  }
}

void RecordListedValue(bmecat::RunContext& context, std::int32_t propertyId, const std::string& value,
                       db::Connection* connection) {
  auto& listed = context.values.listedProperties;
  auto entry = listed.find(propertyId);
  try {
    // Only properties with listed values are recorded, whichever run made them.
    if (entry == listed.end()) {
      if (!LearnListedProperty(context.values, propertyId, connection)) return;
      entry = listed.find(propertyId);
      if (entry == listed.end()) return;
    }
    const db::SqlDialect& dialect = DialectOf(connection);
    // A value listed already, for this or any other property, is not listed again.
    static const db::LookupOf kListedValue({"PROPERTYENUM"}, {"VALUE"});
    if (db::LookupNumber(kListedValue,
                         "SELECT " + dialect.FirstRowPrefix() + "PROPERTYID FROM PROPERTYENUM WHERE VALUE=?" +
                             dialect.FirstRowSuffix(),
                         connection, {value}) > 0)
      return;
    const std::int32_t next = entry->second + 1;
    auto row = db::OpenInsertRecordset(connection, "PROPERTYENUM");
    db::SetFieldValue(*row, "PROPERTYID", std::int64_t{propertyId});
    db::SetFieldValue(*row, "SEQUENCEID", std::int64_t{next});
    db::SetFieldValue(*row, "VALUE", value);
    db::UpdateRecordset(*row);
    db::CloseRecordset(*row);
    entry->second = next;
  } catch (const db::DbError&) {
    context.log.WriteMessage(kError, 226, static_cast<long>(propertyId));
  }
}

}  // namespace zorvan::articles
