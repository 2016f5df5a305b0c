/*
 * Turns one article-to-group record into a PRODUCTSBYCATEGORY row, or removes that row. Save runs
 * the steps in a fixed order: over-long keys are refused first, then the article number is
 * resolved to a product id and the group id to a category id, and only then does the mode choose
 * between insert, delete and nothing. The product and category lookups depend on the catalog
 * header registered in the store, which says whose catalog is being loaded. A refused or
 * unresolved record ends in the log while Save still returns S_OK, so the result code does not
 * tell whether a row was written.
 */
#include <utility>

#include "base/UploadLog.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "groupmap/GroupMapRecord.h"
#include "header/CatalogHeader.h"

namespace zorvan::groupmap {
namespace {

constexpr int kPlacementKeyTooLong = 454;       // article, group, element, text, width
constexpr int kOrderOfRepeatedPlacement = 840;  // article, group, stored sequence, order text

// The header values that narrow a lookup to the current catalog. The defaults stand when no header
// is registered: the lookups then run with ids of 0 and empty strings.
struct HeaderIds {
  std::int32_t businessPartnerId = 0;
  std::int32_t catalogDbId = 0;
  std::string catalogVersion;
  std::string supplierCatalogId;
};

HeaderIds IdsOf(const bmecat::CatalogStore& store) {
  HeaderIds ids;
  if (const header::CatalogHeader* header = header::GetCatalogHeader(store)) {
    ids.businessPartnerId = header->businessPartnerId();
    ids.catalogDbId = header->catalogDbId();
    ids.catalogVersion = header->catalogVersion();
    ids.supplierCatalogId = header->supplierCatalogId();
  }
  return ids;
}

// Raises a DbError with E_POINTER for a null connection, so that callers have one check for it and
// never dereference null here.
const db::SqlDialect& DialectOf(db::Connection* connection) {
  if (!connection) throw db::DbError(E_POINTER, "", "no catalog connection", "");
  return connection->Dialect();
}

}  // namespace

std::int32_t GroupMapRecord::FindMappedProduct(db::Connection* connection) {
  // Called for its null check alone; the dialect is not used. It stands outside the try below, so
  // a missing connection leaves this method as an exception and is not logged as a failed query.
  DialectOf(connection);
  const HeaderIds ids = IdsOf(context_.store);
  // The product of the current catalog: another catalog of the supplier with
  // the same version has rows of the same part number. Of the catalog's own
  // rows (duplicates of a new catalog, a row a delete disabled) an enabled
  // one comes first, then the oldest, as the product insert finds them.
  static const db::LookupOf kProduct(
      [](const db::SqlDialect& dialect) {
        return "SELECT " + dialect.FirstRowPrefix() +
               "PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ? AND BUSINESSPARTNERID=? AND VERSION = ? "
               "AND SUPPLIERCATALOGID = ? ORDER BY DISABLED, PRODUCTID" +
               dialect.FirstRowSuffix();
      },
      db::Request::Asks::ProductByNumber, {"PRODUCT"});
  try {
    // The values follow the order of the question marks in the statement: part number, business
    // partner, version, supplier catalog. A change to the WHERE clause has to be made in this list
    // too, and in the text shown on failure.
    return db::LookupNumber(
        kProduct, connection,
        {artId.str(), std::int64_t{ids.businessPartnerId}, ids.catalogVersion, ids.supplierCatalogId});
  } catch (const db::DbError&) {
    // Shown to the user with the values in place; the statement itself
    // carries them as parameters.
    const std::string shown = "SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = '" + db::DoubleQuotes(artId.str()) +
                              "' AND BUSINESSPARTNERID=" + std::to_string(ids.businessPartnerId) + " AND VERSION = '" +
                              db::DoubleQuotes(ids.catalogVersion) + "' AND SUPPLIERCATALOGID = '" +
                              db::DoubleQuotes(ids.supplierCatalogId) + "' ";
    context_.log.WriteMessage(kError, 126, shown);
    // A failed query gives the same -1 as a product that is not there. Save therefore logs 129 for
    // the article right after the 126 written here, and leaves the record.
    return -1;
  }
}

// Resolves the group id to the node's category id within the catalog of the header. Unlike the
// product lookup it catches nothing, so a DbError raised by the query passes through Save to its
// caller.
std::int32_t GroupMapRecord::FindCategory(db::Connection* connection) {
  const HeaderIds ids = IdsOf(context_.store);
  static const db::LookupOf kCategory(
      [](const db::SqlDialect& dialect) {
        return "SELECT " + dialect.FirstRowPrefix() + "CATEGORYID FROM " +
               dialect.TableWithIndex("CATALOGNODE", "IDX_CATALOGNODE_1") + "  WHERE CATALOGID =? AND GROUPID=?" +
               dialect.FirstRowSuffix();
      },
      {"CATALOGNODE"}, {"CATALOGID", "GROUPID"}, {"CATEGORYID"});
  return db::LookupNumber(kCategory, connection, {std::int64_t{ids.catalogDbId}, catalogGroupId.str()});
}

bool GroupMapRecord::MappingExists(std::int32_t productId, std::int32_t categoryId, db::Connection* connection) {
  DialectOf(connection);
  static const db::LookupOf kMapping(
      [](const db::SqlDialect& dialect) {
        return "SELECT " + dialect.FirstRowPrefix() +
               "PRODUCTID FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=? AND CATEGORYID=?"
               " ORDER BY PRODUCTID,CATEGORYID" +
               dialect.FirstRowSuffix();
      },
      db::Request::Asks::Placement, {"PRODUCTSBYCATEGORY"});
  // The query selects the product id only to have a number to return; any result but -1 means that
  // the pair is already placed.
  return db::LookupNumber(kMapping, connection, {std::int64_t{productId}, std::int64_t{categoryId}}) != -1;
}

bool GroupMapRecord::InsertMapping(std::int32_t productId, std::int32_t categoryId, std::int32_t sequence,
                                   db::Connection* connection) {
  try {
    static const db::InsertOf kMapping("PRODUCTSBYCATEGORY", {"PRODUCTID", "CATEGORYID", "SEQUENCE"});
    // A sequence of 0, which is also what a record without an order holds, is written as 1; any
    // other value goes in unchanged, so 5 stays 5. ReportOrderNotLoaded applies the same rule when
    // it compares, and the two must stay in step.
    db::Write(connection, kMapping,
              {std::int64_t{productId}, std::int64_t{categoryId}, std::int64_t{sequence == 0 ? 1 : sequence}});
    // Reached only when the write raised nothing, so a refused insert changes neither the counter
    // nor the list of unplaced products.
    ++context_.values.counters.placementsWritten;
    context_.values.unplacedProducts.NotePlaced(productId);
    return true;
  } catch (const db::DbError&) {
    context_.log.WriteMessage(kError, 130, static_cast<long>(productId), static_cast<long>(categoryId));
    return false;
  }
}

bool GroupMapRecord::DeleteMapping(std::int32_t productId, std::int32_t categoryId, db::Connection* connection) {
  try {
    static const db::DeleteOf kMapping("PRODUCTSBYCATEGORY", {"PRODUCTID", "CATEGORYID"});
    db::Write(connection, kMapping, {std::int64_t{productId}, std::int64_t{categoryId}});
    // Tells the list of unplaced products that this product lost a placement. The count of
    // placements written is not lowered by a delete.
    context_.values.unplacedProducts.NoteRemoved(productId);
    return true;
  } catch (const db::DbError&) {
    context_.log.WriteMessage(kError, 131, static_cast<long>(productId), static_cast<long>(categoryId));
    return false;
  }
}

// Looks at ART_ID before CATALOG_GROUP_ID and stops at the first over-long one, so a record gives
// at most one such message even when both keys are too long.
bool GroupMapRecord::RefuseOverlongKeys() {
  const std::pair<const BoundedText*, const char*> keys[] = {{&artId, "ART_ID"}, {&catalogGroupId, "CATALOG_GROUP_ID"}};
  for (const auto& [field, element] : keys) {
    if (!field->overlong()) continue;
    // An over-long key is shown as the document gave it, the other one as stored, so the message
    // names both in full whichever of them caused the refusal.
    const std::string article = artId.overlong() ? artId.given() : artId.str();
    const std::string group = catalogGroupId.overlong() ? catalogGroupId.given() : catalogGroupId.str();
    context_.log.WriteMessage(kError, kPlacementKeyTooLong, article, group, std::string(element), field->given(),
                              field->capacity());
    return true;
  }
  return false;
}

void GroupMapRecord::ReportOrderNotLoaded(std::int32_t productId, std::int32_t categoryId, db::Connection* connection) {
  // Without an order in the document there is nothing to compare, and the query is saved.
  if (orderText.empty()) return;
  static const db::LookupOf kOrder({"PRODUCTSBYCATEGORY"}, {"PRODUCTID", "CATEGORYID"});
  const std::int32_t stored =
      db::LookupNumber(kOrder, "SELECT SEQUENCE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=? AND CATEGORYID=?", connection,
                       {std::int64_t{productId}, std::int64_t{categoryId}});
  // An order of 0 is stored as 1.
  if (stored == (order == 0 ? 1 : order)) return;
  context_.log.WriteMessage(kWarning, kOrderOfRepeatedPlacement, artId.str(), catalogGroupId.str(),
                            static_cast<long>(stored), orderText);
}

Result GroupMapRecord::Save(db::Connection* catalog, db::Connection*) {
  // Comes before any lookup, so that a key that does not fit its column is never used to search
  // for a product or node.
  if (RefuseOverlongKeys()) return S_OK;
  const std::int32_t productId = FindMappedProduct(catalog);
  if (productId == -1) {
    context_.log.WriteMessage(kError, 129, artId.str());
    return S_OK;
  }
  const std::int32_t categoryId = FindCategory(catalog);
  if (categoryId == -1) {
    context_.log.WriteMessage(kError, 128, static_cast<long>(productId), catalogGroupId.str());
    return S_OK;
  }
  // Both ids are known from here on; a delete needs them just as an insert does.
  switch (mode) {
    case kMapModeNew:
    case kMapModeNotSet:
      // Looked up first so that a placement given twice is neither inserted nor counted a second
      // time; its stored row is left as it is.
      if (MappingExists(productId, categoryId, catalog)) {
        ReportOrderNotLoaded(productId, categoryId, catalog);
        break;
      }
      InsertMapping(productId, categoryId, order, catalog);
      break;
    case kMapModeDelete: DeleteMapping(productId, categoryId, catalog); break;
    default: break;  // update writes nothing
  }
  return S_OK;
}

}  // namespace zorvan::groupmap
