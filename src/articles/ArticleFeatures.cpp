#include "articles/ArticleFeatures.h"

#include "articles/ArticleFeatureGroup.h"
#include "articles/ArticleRecord.h"
#include "base/UploadLog.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

const db::SqlDialect& DialectOf(db::Connection* connection) {
  if (!connection) throw db::DbError(E_POINTER, "", "no catalog connection", "");
  return connection->Dialect();
}

}  // namespace

std::int32_t InsertProductFeatures(ArticleRecord& article, db::Connection* connection, ArticleFeatureGroup& group) {
  const db::SqlDialect& dialect = DialectOf(connection);
  const header::CatalogHeader* header = article.catalogHeader();
  const std::int64_t supplierId = header ? header->businessPartnerId() : 0;
  UploadLog& log = article.log();

  // Groups are found by name within the supplier's property groups.
  const std::int32_t propertyGroupId =
      db::LookupNumber("SELECT " + dialect.FirstRowPrefix() +
                           "PROPERTYGROUPID FROM PROPERTYGROUP WHERE SUPPLIERID = ? AND  PROPERTYGROUPNAME =?" +
                           dialect.FirstRowSuffix(),
                       connection, {supplierId, group.groupName()});
  if (propertyGroupId == -1) return -1;

  const std::string propertySql =
      "select " + dialect.FirstRowPrefix() +
      "PROPERTYID from PROPERTY where PROPERTYNAME =? AND PROPERTYID in "
      "(select PROPERTYID from PROPSBYPROPGROUP where PROPERTYGROUPID = ?)" +
      dialect.FirstRowSuffix();
  // Map order: by the names' character code.
  for (const auto& [name, value] : group.features()) {
    const std::int32_t propertyId =
        db::LookupNumber(propertySql, connection, {name, std::int64_t{propertyGroupId}});
    if (propertyId == -1) continue;  // not a property of the group
    try {
      db::ExecuteStatement(connection, "INSERT INTO PRODUCTPROPVALUE(PRODUCTID,PROPERTYID,VALUE) VALUES(?,?,?)",
                           {std::int64_t{article.productId}, std::int64_t{propertyId}, value});
      RecordListedValue(article.context(), propertyId, value, connection);
    } catch (const db::DbError& error) {
      log.WriteMessage(kError, 158, static_cast<long>(article.productId));
      log.WriteMessage(kDetail, 320, name, error.sqlState(), error.driverText());
    }
  }
  return propertyGroupId;
}

void SetProductPropertyGroup(ArticleRecord& article, std::int32_t propertyGroupId, db::Connection* connection) {
  try {
    db::ExecuteStatement(connection, "UPDATE PRODUCT SET PROPERTYGROUPID =? WHERE PRODUCTID=?",
                         {std::int64_t{propertyGroupId}, std::int64_t{article.productId}});
  } catch (const db::DbError&) {
    article.log().WriteMessage(kError, 159, static_cast<int>(propertyGroupId), static_cast<int>(article.productId));
  }
}

void RecordListedValue(bmecat::RunContext& context, std::int32_t propertyId, const std::string& value,
                       db::Connection* connection) {
  auto& listed = context.values.listedProperties;
  const auto entry = listed.find(propertyId);
  // Only properties made in this run with listed values are recorded.
  if (entry == listed.end()) return;
  try {
    const db::SqlDialect& dialect = DialectOf(connection);
    // A value listed already, for this or any other property, is not listed again.
    if (db::LookupNumber("SELECT " + dialect.FirstRowPrefix() + "PROPERTYID FROM PROPERTYENUM WHERE VALUE=?" +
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
