#include "db/OwnPlacements.h"

#include <array>
#include <limits>
#include <variant>

#include "base/Unicode.h"
#include "db/DbError.h"
#include "db/SqlName.h"
#include "db/TypedStatements.h"

namespace zorvan::db {

namespace {

const std::int64_t* NumberAt(const Params& values, std::size_t at) {
  return at < values.size() ? std::get_if<std::int64_t>(&values[at]) : nullptr;
}
const std::string* TextAt(const Params& values, std::size_t at) {
  return at < values.size() ? std::get_if<std::string>(&values[at]) : nullptr;
}

// The values of a described write in the columns asked for, in one pass
// over its columns (the writers name them in upper case; other spellings
// are compared without regard to case); nullptr where it has none.
template <std::size_t N>
std::array<const Value*, N> ValuesOf(const Request& request, const Params& values,
                                     const std::array<std::string_view, N>& columns) {
  std::array<const Value*, N> found{};
  if (request.columns == nullptr || request.columns->size() != values.size()) return found;
  const std::vector<std::string>& names = *request.columns;
  std::size_t missing = N;
  for (std::size_t i = 0; i < names.size() && missing > 0; ++i)
    for (std::size_t k = 0; k < N; ++k)
      if (found[k] == nullptr && names[i] == columns[k]) {
        found[k] = &values[i];
        --missing;
        break;
      }
  for (std::size_t k = 0; k < N && missing > 0; ++k)
    for (std::size_t i = 0; i < names.size() && found[k] == nullptr; ++i)
      if (SameName(names[i], columns[k])) {
        found[k] = &values[i];
        --missing;
      }
  return found;
}

template <typename T>
const T* As(const Value* value) {
  return value != nullptr ? std::get_if<T>(value) : nullptr;
}

std::int64_t IdentityIn(const ResultSet* returned) {
  if (returned == nullptr || returned->rows.empty() || returned->rows.front().empty()) return 0;
  const auto* identity = std::get_if<std::int64_t>(&returned->rows.front().front());
  return identity != nullptr ? *identity : 0;
}

// The answer of a look-up of one product id (none: -1 for the caller), read
// by its place as LookupNumber reads it.
void ProductAnswer(ResultSet& answer, std::int64_t productId) {
  answer = ResultSet();
  if (productId > 0) answer.rows.push_back({Value(productId)});
}

// Whether any product is placed in a node of the catalog: the query that
// starts the record of the placements. Served by the indexes on CATALOGNODE
// (CATALOGID, ...) and PRODUCTSBYCATEGORY (CATEGORYID, ...).
bool AnyPlacementIn(std::int64_t catalog, Connection& database) {
  static const LookupOf kAnyPlacement(
      [](const SqlDialect& dialect) {
        return "SELECT " + dialect.FirstRowPrefix() +
               "PRODUCTSBYCATEGORY.PRODUCTID FROM CATALOGNODE,PRODUCTSBYCATEGORY WHERE CATALOGNODE.CATALOGID =? AND "
               "PRODUCTSBYCATEGORY.CATEGORYID = CATALOGNODE.CATEGORYID" +
               dialect.FirstRowSuffix();
      },
      {"CATALOGNODE", "PRODUCTSBYCATEGORY"}, {});
  return LookupNumber(kAnyPlacement, &database, {catalog}) != -1;
}

// Whether the supplier has any product of the version: asked before the
// transaction makes its first product. No index serves it: one scan of
// PRODUCT per run.
bool AnyProductOf(std::int64_t businessPartnerId, const std::string& version, Connection& database) {
  static const LookupOf kAnyProduct(
      [](const SqlDialect& dialect) {
        return "SELECT " + dialect.FirstRowPrefix() +
               "PRODUCTID FROM PRODUCT WHERE BUSINESSPARTNERID=? AND VERSION = ?" + dialect.FirstRowSuffix();
      },
      {"PRODUCT"}, {"BUSINESSPARTNERID", "VERSION"});
  return LookupNumber(kAnyProduct, &database, {businessPartnerId, version}) != -1;
}

// Whether an update of products sets none of the columns the record keeps
// or compares (the features' group of a product, say): then it changes no
// answer of the record.
bool LeavesKeysAlone(const Request& update) {
  if (update.kind != Request::Kind::Update || update.columns == nullptr || update.columns->empty()) return false;
  for (const std::string& column : *update.columns)
    for (const char* kept : {"PRODUCTID", "PARTNUMBER", "BUSINESSPARTNERID", "VERSION", "SUPPLIERCATALOGID"})
      if (SameName(column, kept)) return false;
  return true;
}

}  // namespace

bool OwnPlacements::Answer(const Request& lookup, const Params& params, ResultSet& answer) {
  switch (lookup.asks) {
    case Request::Asks::Other: return false;
    case Request::Asks::ProductByNumber: return AnswerProduct(params, answer);
    case Request::Asks::PlacedProductByNumber: return AnswerPlacedProduct(params, answer);
    case Request::Asks::Placement: return AnswerPlacement(params, answer);
    case Request::Asks::RepeatedPartNumbers: return AnswerRepeated(params, answer);
  }
  return false;
}

bool OwnPlacements::AnswerProduct(const Params& params, ResultSet& answer) {
  if (products_ != State::Answering || params.size() != 4) return false;
  const std::string* partNumber = TextAt(params, 0);
  const std::int64_t* partner = NumberAt(params, 1);
  const std::string* version = TextAt(params, 2);
  const std::string* supplierCatalogId = TextAt(params, 3);
  if (!partNumber || !partner || !version || !supplierCatalogId || !IsAscii(*partNumber)) return false;
  if (*partner != productScope_.businessPartnerId || *version != productScope_.version ||
      *supplierCatalogId != productScope_.supplierCatalogId)
    return false;
  const PlacementTable::Matches matches = table_.Find(*partNumber, /*placedOnly=*/false);
  // Every product the transaction made with a text the database may take as
  // equal is one product, and one of them has exactly this text: it is the
  // only row the database can return.
  if (matches.count > 0 && !(matches.oneProduct && matches.sameText)) return false;
  ProductAnswer(answer, matches.count > 0 ? matches.productId : -1);
  NoteFound(params, answer);
  return true;
}

bool OwnPlacements::AnswerPlacedProduct(const Params& params, ResultSet& answer) {
  if (params.size() != 4) return false;
  const std::string* partNumber = TextAt(params, 0);
  const std::int64_t* partner = NumberAt(params, 1);
  const std::string* version = TextAt(params, 2);
  const std::int64_t* catalog = NumberAt(params, 3);
  if (!partNumber || !partner || !version || !catalog || !IsAscii(*partNumber) || !Ready(*catalog)) return false;
  // The placed products were found by look-ups of one supplier and version.
  if (placedScopeSet_ && (*partner != placedPartnerId_ || *version != placedVersion_)) return false;
  const PlacementTable::Matches matches = table_.Find(*partNumber);
  // One placed product, and one of its placements was found by exactly this
  // part number: the database takes it as equal. Several products could be
  // the first row of either backend.
  if (matches.count > 0 && !(matches.oneProduct && matches.sameText)) return false;
  ProductAnswer(answer, matches.count > 0 ? matches.productId : -1);
  return true;
}

bool OwnPlacements::AnswerPlacement(const Params& params, ResultSet& answer) {
  const std::int64_t* product = NumberAt(params, 0);
  const std::int64_t* category = NumberAt(params, 1);
  if (params.size() != 2 || !product || !category) return false;
  const auto node = nodeCatalogs_.find(*category);
  if (node == nodeCatalogs_.end() || !Ready(node->second)) return false;
  // Every placement of the product was found by a part number the database
  // takes as equal to the one it was found by last, so it is among the
  // matches of that one.
  if (found_.productId != *product || !IsAscii(found_.partNumber)) return false;
  const bool placed =
      table_.Contains(found_.partNumber, static_cast<std::int32_t>(*product), static_cast<std::int32_t>(*category));
  ProductAnswer(answer, placed ? *product : -1);
  return true;
}

bool OwnPlacements::AnswerRepeated(const Params& params, ResultSet& answer) {
  if (products_ != State::Answering || productNumbersMeet_ || params.size() != 4) return false;
  const std::int64_t* first = NumberAt(params, 0);
  const std::int64_t* last = NumberAt(params, 1);
  const std::string* supplierCatalogId = TextAt(params, 2);
  const std::string* version = TextAt(params, 3);
  if (!first || !last || !supplierCatalogId || !version || firstProduct_ == 0) return false;
  if (*first < firstProduct_ || *last > lastProduct_ || *version != productScope_.version ||
      *supplierCatalogId != productScope_.supplierCatalogId)
    return false;
  // Every product in the range was made by the transaction, and no two of
  // their part numbers may compare equal under any collation.
  answer = ResultSet();
  return true;
}

bool OwnPlacements::Ready(std::int64_t catalog) {
  if (placements_ == State::Stopped) return false;
  if (placements_ == State::Answering) return catalog == catalog_;
  if (catalog <= 0) return false;
  clean_ = false;
  try {
    if (AnyPlacementIn(catalog, database_)) {
      Stop();
      return false;
    }
  } catch (const DbError&) {
    // The writers' own statements will meet the same failure and report it.
    Stop();
    return false;
  }
  if (placements_ == State::Stopped) return false;  // the query's own statement ended it
  catalog_ = catalog;
  placements_ = State::Answering;
  return true;
}

void OwnPlacements::BeforeInsert(const Request& request, const Params& values) {
  clean_ = false;
  if (products_ == State::Stopped) return;
  const auto scope = ProductKeys(request, values);
  const std::int64_t* partner = As<std::int64_t>(scope[0]);
  const std::string* version = As<std::string>(scope[1]);
  const std::string* supplierCatalogId = As<std::string>(scope[2]);
  const bool usable = placements_ != State::Stopped && partner && *partner > 0 && version && supplierCatalogId &&
                      (request.key == "PRODUCTID" || SameName(request.key, "PRODUCTID")) && As<std::string>(scope[3]);
  if (products_ == State::Answering) {
    if (!usable || *partner != productScope_.businessPartnerId || *version != productScope_.version ||
        *supplierCatalogId != productScope_.supplierCatalogId)
      StopProducts();
    return;
  }
  // The first product of the transaction: every later one is seen here, so
  // the record is complete from now on if nothing of the kind exists yet.
  products_ = State::Stopped;
  if (!usable) return;
  try {
    if (AnyProductOf(*partner, *version, database_)) return;
  } catch (const DbError&) {
    return;
  }
  if (placements_ == State::Stopped) return;
  productScope_ = {*partner, *version, *supplierCatalogId};
  products_ = State::Answering;
}

void OwnPlacements::NoteFound(const Params& params, const ResultSet& answer) {
  clean_ = false;
  found_.productId = 0;
  const std::string* partNumber = TextAt(params, 0);
  const std::int64_t* partner = NumberAt(params, 1);
  const std::string* version = TextAt(params, 2);
  if (!partNumber || !partner || !version || answer.rows.empty() || answer.rows.front().empty()) return;
  const auto* product = std::get_if<std::int64_t>(&answer.rows.front().front());
  if (product == nullptr || *product <= 0) return;
  // Assigned into the texts kept: no allocation for each look-up.
  found_.productId = *product;
  found_.partNumber.assign(*partNumber);
  found_.businessPartnerId = *partner;
  found_.version.assign(*version);
}

void OwnPlacements::NoteWrite(const Request* request, const TableTraits* table, const Params& values,
                              const ResultSet* returned) {
  clean_ = false;
  if (request == nullptr) {
    // A write the SQL layer did not describe.
    Stop();
  } else if (table == product_) {
    if (request->kind == Request::Kind::Insert) NoteProduct(*request, values, returned);
    else if (!LeavesKeysAlone(*request)) Stop();  // a product's part number or row may change under the record
  } else if (table == placement_) {
    if (request->kind == Request::Kind::Insert || request->kind == Request::Kind::Delete)
      NotePlacement(*request, values, request->kind == Request::Kind::Delete);
    else Stop();
  } else if (request->kind == Request::Kind::Insert) {
    NoteNode(*request, values);
  } else {
    Stop();
  }
}

void OwnPlacements::AfterFailure(const Request* request, const TableTraits* table) {
  // A refused statement changed nothing (a refused held row spoils the
  // transaction, which is then done again from its start); only where a
  // change of the record's tables might have gone partly through is it
  // given up.
  if (table != product_ && table != placement_ && table != node_) return;
  if (request != nullptr && request->kind == Request::Kind::Insert) return;
  Stop();
}

void OwnPlacements::NoteProduct(const Request& request, const Params& values, const ResultSet* returned) {
  if (products_ != State::Answering) return;
  const std::string* partNumber = As<std::string>(ProductKeys(request, values)[3]);
  const std::int64_t identity = IdentityIn(returned);
  if (!partNumber || !IsAscii(*partNumber) || identity <= 0 || identity > std::numeric_limits<std::int32_t>::max() ||
      (lastProduct_ != 0 && identity <= lastProduct_)) {
    StopProducts();
    return;
  }
  if (table_.Find(*partNumber, /*placedOnly=*/false).count > 0) productNumbersMeet_ = true;
  if (!table_.Add(*partNumber, static_cast<std::int32_t>(identity), PlacementTable::kUnplaced)) {
    StopProducts();
    return;
  }
  if (firstProduct_ == 0) firstProduct_ = identity;
  lastProduct_ = identity;
}

void OwnPlacements::NotePlacement(const Request& request, const Params& values, bool removed) {
  // Before the record starts, its query sees every placement there is.
  if (placements_ != State::Answering) return;
  const bool described = removed ? request.key.empty() && request.columns && request.columns->size() == 2 : true;
  static constexpr std::array<std::string_view, 2> kPlacement{"PRODUCTID", "CATEGORYID"};
  const auto placement = ValuesOf(request, values, kPlacement);
  const std::int64_t* product = As<std::int64_t>(placement[0]);
  const std::int64_t* category = As<std::int64_t>(placement[1]);
  const auto node = category ? nodeCatalogs_.find(*category) : nodeCatalogs_.end();
  if (!described || !product || node == nodeCatalogs_.end() || node->second != catalog_ ||
      found_.productId != *product || !IsAscii(found_.partNumber)) {
    // Which part number found the product, or into whose node it went, is
    // not known here.
    Stop();
    return;
  }
  if (!placedScopeSet_) {
    placedScopeSet_ = true;
    placedPartnerId_ = found_.businessPartnerId;
    placedVersion_ = found_.version;
  } else if (found_.businessPartnerId != placedPartnerId_ || found_.version != placedVersion_) {
    Stop();
    return;
  }
  // A product placed from another scope may not be one the record of the
  // products knows.
  if (products_ == State::Answering &&
      (found_.businessPartnerId != productScope_.businessPartnerId || found_.version != productScope_.version))
    StopProducts();
  const auto productId = static_cast<std::int32_t>(*product);
  const auto categoryId = static_cast<std::int32_t>(*category);
  if (removed) {
    table_.Remove(found_.partNumber, productId, categoryId);
    // A removed entry may have been the product's only one.
    StopProducts();
  } else if (!table_.Place(found_.partNumber, productId, categoryId)) {
    Stop();
  }
}

void OwnPlacements::NoteNode(const Request& request, const Params& values) {
  static constexpr std::array<std::string_view, 2> kNode{"CATALOGID", "CATEGORYID"};
  const auto node = ValuesOf(request, values, kNode);
  const std::int64_t* catalog = As<std::int64_t>(node[0]);
  const std::int64_t* category = As<std::int64_t>(node[1]);
  // A node of the catalog written after the record started may stand in a
  // category with placements its query did not see.
  if (placements_ == State::Answering && (!catalog || *catalog == catalog_)) {
    Stop();
    return;
  }
  if (!catalog || !category) return;
  // A category in the nodes of two catalogs belongs to neither here.
  const auto [at, added] = nodeCatalogs_.emplace(*category, *catalog);
  if (!added && at->second != *catalog) at->second = 0;
}

std::array<const Value*, 4> OwnPlacements::ProductKeys(const Request& request, const Params& values) {
  static constexpr std::array<std::string_view, 4> kKeys{"BUSINESSPARTNERID", "VERSION", "SUPPLIERCATALOGID",
                                                         "PARTNUMBER"};
  // The writer names the columns in the same order for every product: the
  // places found for the last one are tried first.
  std::array<const Value*, 4> found{};
  const std::vector<std::string>* names = request.columns;
  bool same = names != nullptr && names->size() == values.size();
  for (std::size_t k = 0; k < kKeys.size() && same; ++k) {
    const std::size_t at = productKeysAt_[k];
    same = at < names->size() && (*names)[at] == kKeys[k];
    if (same) found[k] = &values[at];
  }
  if (same) return found;
  found = ValuesOf(request, values, kKeys);
  for (std::size_t k = 0; k < kKeys.size(); ++k)
    productKeysAt_[k] = found[k] != nullptr ? static_cast<std::size_t>(found[k] - values.data()) : values.size();
  return found;
}

void OwnPlacements::StopProducts() { products_ = State::Stopped; }

void OwnPlacements::AfterUnknownStatement() {
  if (placements_ != State::NotStarted || products_ != State::NotStarted) {
    Stop();
    return;
  }
  // Neither record has started: their queries will see what it did; only
  // what was noted of nodes and look-ups may no longer hold.
  nodeCatalogs_.clear();
  found_ = Found();
}

void OwnPlacements::Stop() {
  // Only Stop ends the placements' record, and it drops everything at once.
  if (placements_ == State::Stopped) return;
  clean_ = false;
  placements_ = State::Stopped;
  products_ = State::Stopped;
  table_.Clear();
  nodeCatalogs_.clear();
  found_ = Found();
}

void OwnPlacements::Reset() {
  if (clean_) return;
  placements_ = State::NotStarted;
  catalog_ = 0;
  placedScopeSet_ = false;
  placedPartnerId_ = 0;
  placedVersion_.clear();
  nodeCatalogs_.clear();
  found_ = Found();
  products_ = State::NotStarted;
  productScope_ = ProductScope();
  firstProduct_ = lastProduct_ = 0;
  productNumbersMeet_ = false;
  table_.Clear();
  clean_ = true;
}

}  // namespace zorvan::db
