#include "bmecat/RunPlacements.h"

#include "base/Unicode.h"
#include "bmecat/RunValues.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"

namespace zorvan::bmecat {
namespace {

// Whether any product is placed in a node of the catalog: the one query that
// starts the knowledge. Served by the indexes on CATALOGNODE (CATALOGID, ...)
// and PRODUCTSBYCATEGORY (CATEGORYID, ...).
bool AnyPlacementIn(std::int32_t catalogDbId, db::Connection* connection) {
  const db::SqlDialect& dialect = connection->Dialect();
  const std::string sql = "SELECT " + dialect.FirstRowPrefix() +
                          "PRODUCTSBYCATEGORY.PRODUCTID FROM CATALOGNODE,PRODUCTSBYCATEGORY WHERE "
                          "CATALOGNODE.CATALOGID =? AND PRODUCTSBYCATEGORY.CATEGORYID = CATALOGNODE.CATEGORYID" +
                          dialect.FirstRowSuffix();
  static const db::LookupOf kAnyPlacement({"CATALOGNODE", "PRODUCTSBYCATEGORY"});
  return db::LookupNumber(kAnyPlacement, sql, connection, {std::int64_t{catalogDbId}}) != -1;
}

// Whether the supplier has any product of the version: asked before the run
// makes its first product. No index serves it: one scan of PRODUCT per run.
bool AnyProductOf(std::int32_t businessPartnerId, const std::string& version, db::Connection* connection) {
  const db::SqlDialect& dialect = connection->Dialect();
  const std::string sql = "SELECT " + dialect.FirstRowPrefix() +
                          "PRODUCTID FROM PRODUCT WHERE BUSINESSPARTNERID=? AND VERSION = ?" + dialect.FirstRowSuffix();
  static const db::LookupOf kAnyProduct({"PRODUCT"}, {"BUSINESSPARTNERID", "VERSION"});
  return db::LookupNumber(kAnyProduct, sql, connection, {std::int64_t{businessPartnerId}, version}) != -1;
}

}  // namespace

void RunPlacements::BeforeProductInsert(const PlacementScope& scope, int transactionKind,
                                        db::Connection* connection) {
  if (products_ == State::Stopped) return;
  const bool usable = connection != nullptr && connection->Optimized() && transactionKind == kNewCatalog &&
                      scope.businessPartnerId > 0 && state_ != State::Stopped;
  if (products_ == State::Answering) {
    if (!usable || !(scope == productScope_)) products_ = State::Stopped;
    return;
  }
  // The first product of the run: every later one reports here, so the
  // knowledge is complete from now on if nothing of the kind exists yet.
  products_ = State::Stopped;
  if (!usable) return;
  try {
    if (AnyProductOf(scope.businessPartnerId, scope.catalogVersion, connection)) return;
  } catch (const db::DbError&) {
    return;
  }
  productScope_ = scope;
  products_ = State::Answering;
}

void RunPlacements::NoteProduct(const PlacementScope& scope, int transactionKind, std::string_view partNumber,
                                std::int32_t productId) {
  if (products_ != State::Answering) return;
  if (transactionKind != kNewCatalog || !(scope == productScope_) || !IsAscii(partNumber) || state_ == State::Stopped) {
    products_ = State::Stopped;
    return;
  }
  if (table_.Find(partNumber, /*placedOnly=*/false).count > 0) productNumbersMeet_ = true;
  if (!table_.Add(partNumber, productId, PlacementTable::kUnplaced)) products_ = State::Stopped;
}

bool RunPlacements::ProductsKnownDistinct(std::string_view catalogVersion) const {
  return products_ == State::Answering && !productNumbersMeet_ && productScope_.catalogVersion == catalogVersion;
}

std::optional<std::int32_t> RunPlacements::Product(const PlacementScope& scope, int transactionKind,
                                                   std::string_view partNumber) {
  if (products_ != State::Answering) return std::nullopt;
  if (transactionKind != kNewCatalog || !(scope == productScope_) || !IsAscii(partNumber)) return std::nullopt;
  const PlacementTable::Matches matches = table_.Find(partNumber, /*placedOnly=*/false);
  if (matches.count == 0) return -1;
  // Every product the run made with a text the database may take as equal is
  // one product, and one of them has exactly this text: it is the only row
  // the database can return.
  if (matches.oneProduct && matches.sameText) return matches.productId;
  return std::nullopt;
}

bool RunPlacements::Ready(const PlacementScope& scope, int transactionKind, db::Connection* connection) {
  if (state_ == State::Stopped) return false;
  if (connection == nullptr || !connection->Optimized()) return false;
  if (transactionKind != kNewCatalog) {
    // Another transaction kind may update and delete products: what was
    // learnt under the new catalog no longer holds.
    if (state_ == State::Answering) Stop();
    return false;
  }
  if (state_ == State::Answering) return scope == scope_;
  if (scope.catalogDbId <= 0) return false;
  try {
    if (AnyPlacementIn(scope.catalogDbId, connection)) {
      Stop();
      return false;
    }
  } catch (const db::DbError&) {
    // The writers' own statements will meet the same failure and report it.
    Stop();
    return false;
  }
  scope_ = scope;
  state_ = State::Answering;
  return true;
}

bool RunPlacements::Keeps(const PlacementScope& scope, int transactionKind, std::string_view partNumber) {
  // Before the knowledge starts, its query sees every placement there is.
  if (state_ != State::Answering) return false;
  if (transactionKind != kNewCatalog || !(scope == scope_) || !IsAscii(partNumber)) {
    Stop();
    return false;
  }
  return true;
}

std::optional<std::int32_t> RunPlacements::PlacedProduct(const PlacementScope& scope, int transactionKind,
                                                         db::Connection* connection, std::string_view partNumber) {
  if (!IsAscii(partNumber) || !Ready(scope, transactionKind, connection)) return std::nullopt;
  const PlacementTable::Matches matches = table_.Find(partNumber);
  if (matches.count == 0) return -1;
  // One placed product, and one of its placements was found by exactly this
  // part number: the database takes it as equal. Several products could be
  // the first row of either backend.
  if (matches.oneProduct && matches.sameText) return matches.productId;
  return std::nullopt;
}

std::optional<bool> RunPlacements::IsPlaced(const PlacementScope& scope, int transactionKind,
                                            db::Connection* connection, std::string_view partNumber,
                                            std::int32_t productId, std::int32_t categoryId) {
  if (!IsAscii(partNumber) || !Ready(scope, transactionKind, connection)) return std::nullopt;
  // Every placement of the product was found by a part number the database
  // takes as equal to this one, so it is among the matches.
  return table_.Contains(partNumber, productId, categoryId);
}

void RunPlacements::NotePlaced(const PlacementScope& scope, int transactionKind, std::string_view partNumber,
                               std::int32_t productId, std::int32_t categoryId) {
  if (!Keeps(scope, transactionKind, partNumber)) return;
  if (!table_.Place(partNumber, productId, categoryId)) Stop();
}

void RunPlacements::NoteRemoved(const PlacementScope& scope, int transactionKind, std::string_view partNumber,
                                std::int32_t productId, std::int32_t categoryId) {
  if (!Keeps(scope, transactionKind, partNumber)) return;
  table_.Remove(partNumber, productId, categoryId);
  // A removed entry may have been the product's only one.
  products_ = State::Stopped;
}

void RunPlacements::Stop() {
  state_ = State::Stopped;
  products_ = State::Stopped;
  table_.Clear();
}

}  // namespace zorvan::bmecat
