#pragma once
// The store of pending section records. It owns the records of the section
// being read and the catalog header, makes them with the column widths of the
// database, and saves them through their own Save with the run's connections.
#include <array>
#include <functional>
#include <memory>
#include <span>

#include "base/Result.h"
#include "bmecat/PendingObject.h"

namespace zorvan::db {
class ColumnSizes;
struct ConnectionSlots;
}  // namespace zorvan::db

namespace zorvan::bmecat {

// The store's kinds (not the dispatcher's section codes).
enum PendingKind : int {
  kFeatureSystemKind = 1,
  kArticleKind = 2,
  kHeaderKind = 3,
  kGroupsKind = 4,
  kGroupMapKind = 5,
};

inline constexpr int kGroupBatchSize = 10;

class CatalogStore {
 public:
  // Makes one pending object of a kind with the widths it needs. The program
  // registers one factory per kind; for kind 4 it is called ten times.
  using Factory = std::function<std::unique_ptr<PendingObject>(db::ColumnSizes&)>;

  CatalogStore(db::ColumnSizes& columnSizes, db::ConnectionSlots& connections);
  ~CatalogStore();

  void SetFactory(int kind, Factory factory);

  Result CreateSectionObjects(int kind);
  void ReleaseSectionObjects(int kind);
  // Drops every pending object, the header too: a run done again from the
  // start of its document begins with an empty store.
  void Clear();

  // Asked at every event of a section: defined here, so that they cost a
  // comparison instead of a call.
  PendingObject* GetHeader() const { return header_.get(); }
  PendingObject* GetFeatureSystem() const {
    return currentKind_ == kFeatureSystemKind ? featureSystem_.get() : nullptr;
  }
  PendingObject* GetArticle() const { return currentKind_ == kArticleKind ? article_.get() : nullptr; }
  // The ten group slots (each may be nullptr); empty span unless the current kind is 4.
  std::span<const std::unique_ptr<PendingObject>> GetGroups() const {
    if (currentKind_ != kGroupsKind) return {};
    return {groups_.data(), groups_.size()};
  }
  // Hands over the group record of `slot` (from 0) and puts a new one, made
  // by the factory, in its place; nullptr (and the slot unchanged) when the
  // slot holds none or no new one can be made.
  std::unique_ptr<PendingObject> TakeGroup(std::size_t slot);
  PendingObject* GetGroupMap() const { return currentKind_ == kGroupMapKind ? groupMap_.get() : nullptr; }
  int GetCurrentKind() const { return currentKind_; }

  // Saves the pending objects of the current kind; a failure raised by a Save
  // ends the loop and is raised on.
  void SaveAll();

 private:
  db::ColumnSizes& columnSizes_;
  db::ConnectionSlots& connections_;
  std::array<Factory, 6> factories_{};
  std::unique_ptr<PendingObject> header_;
  std::unique_ptr<PendingObject> featureSystem_;
  std::array<std::unique_ptr<PendingObject>, kGroupBatchSize> groups_{};
  std::unique_ptr<PendingObject> article_;
  std::unique_ptr<PendingObject> groupMap_;
  int currentKind_ = 0;
};

}  // namespace zorvan::bmecat
