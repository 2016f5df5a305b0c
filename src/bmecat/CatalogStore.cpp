/*
 * Builds pending records through registered factories and later has them save themselves, with the
 * last kind created successfully deciding which records SaveAll and TakeGroup work on. A kind's
 * factory must be set before its records can be created. Records of other kinds stay in their
 * members until they are released, replaced or cleared, but SaveAll passes over them.
 */
#include "bmecat/CatalogStore.h"

#include <new>
#include <vector>

#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"

namespace zorvan::bmecat {

CatalogStore::CatalogStore(db::ColumnSizes& columnSizes, db::ConnectionSlots& connections)
    : columnSizes_(columnSizes), connections_(connections) {}

CatalogStore::~CatalogStore() = default;

void CatalogStore::SetFactory(int kind, Factory factory) {
  // Kinds 1 to 5 index the array directly, so entry 0 stays empty; any other kind is ignored.
  if (kind >= kFeatureSystemKind && kind <= kGroupMapKind) factories_[static_cast<std::size_t>(kind)] = std::move(factory);
}

// Only std::bad_alloc becomes a result code; any other exception from a factory travels on to the
// caller.
Result CatalogStore::CreateSectionObjects(int kind) {
  if (kind < kFeatureSystemKind || kind > kGroupMapKind) return E_FAIL;
  const Factory& make = factories_[static_cast<std::size_t>(kind)];
  if (!make) return E_FAIL;
  try {
    switch (kind) {
      case kFeatureSystemKind: featureSystem_ = make(columnSizes_); break;
      case kArticleKind: article_ = make(columnSizes_); break;
      case kHeaderKind: header_ = make(columnSizes_); break;
      case kGroupsKind: {
        // All ten or none: a failed allocation deletes the ones made so far.
        std::array<std::unique_ptr<PendingObject>, kGroupBatchSize> batch{};
        for (auto& slot : batch) slot = make(columnSizes_);
        groups_ = std::move(batch);
        break;
      }
      case kGroupMapKind: groupMap_ = make(columnSizes_); break;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Set last, so a failed creation leaves the previous kind current.
  currentKind_ = kind;
  return S_OK;
}

// Releasing a kind also drops those nested below it: articles take groups and map along, groups
// take the map. The current kind is unchanged.
void CatalogStore::ReleaseSectionObjects(int kind) {
  switch (kind) {
    case kFeatureSystemKind: featureSystem_.reset(); break;
    case kArticleKind:
      article_.reset();
      for (auto& slot : groups_) slot.reset();
      groupMap_.reset();
      break;
    case kGroupsKind:
      for (auto& slot : groups_) slot.reset();
      groupMap_.reset();
      break;
    case kGroupMapKind: groupMap_.reset(); break;
    default: break;  // the header stays for the whole run
  }
}

void CatalogStore::Clear() {
  article_.reset();
  for (auto& slot : groups_) slot.reset();
  groupMap_.reset();
  featureSystem_.reset();
  header_.reset();
  currentKind_ = 0;
}

std::unique_ptr<PendingObject> CatalogStore::TakeGroup(std::size_t slot) {
  if (currentKind_ != kGroupsKind || slot >= groups_.size() || !groups_[slot]) return nullptr;
  const Factory& make = factories_[static_cast<std::size_t>(kGroupsKind)];
  if (!make) return nullptr;
  std::unique_ptr<PendingObject> fresh = make(columnSizes_);
  if (!fresh) return nullptr;
  // The replacement exists before the swap, so the slot is never left empty; afterwards `fresh`
  // holds the old record.
  groups_[slot].swap(fresh);
  return fresh;
}

void CatalogStore::SaveAll() {
  // Read at each call, so a connection changed in the slots is used by the next save.
  db::Connection* catalog = connections_.catalog;
  db::Connection* common = connections_.common;
  std::vector<PendingObject*> pending;
  switch (currentKind_) {
    case kFeatureSystemKind: pending.push_back(featureSystem_.get()); break;
    case kArticleKind: pending.push_back(article_.get()); break;
    case kHeaderKind: pending.push_back(header_.get()); break;
    case kGroupsKind:
      for (auto& slot : groups_) {
        // The first empty slot ends the batch: with slots 0 to 2 filled and 3 empty, three are
        // saved.
        if (!slot) break;
        pending.push_back(slot.get());
      }
      break;
    case kGroupMapKind: pending.push_back(groupMap_.get()); break;
    default: break;
  }
  // A failure raised by one Save ends the loop and travels on to the reader.
  for (PendingObject* object : pending)
    if (object) object->Save(catalog, common);
}

}  // namespace zorvan::bmecat
