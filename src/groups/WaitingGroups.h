#pragma once
// The groups of a group system whose parent was not known when their batch
// was written. Each waits in its own record (taken from the batch, which gets
// a new one) until its parent has been written, and is then written itself (and in turn the groups waiting for it);
// what still waits when the group system ends is reported as a group without
// its parent. A document that lists parents first holds nothing here.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "groups/CatalogGroupRecord.h"

namespace zorvan::db {
struct ConnectionSlots;
}

namespace zorvan::groups {

class WaitingGroups {
 public:
  explicit WaitingGroups(db::ConnectionSlots& connections) : connections_(connections) {}

  // Keeps `group`, whose Save answered WaitsForParent.
  void Hold(std::unique_ptr<CatalogGroupRecord> group);
  // After the group `groupId` has been written: writes the groups that wait
  // for it, in document order, and then those that wait for them.
  void WriteChildrenOf(const std::string& groupId);
  // At the end of the group system: tries the groups still waiting again in
  // document order (the database may take a parent id for a group id that is
  // not the same text) until a round writes none, then reports each group
  // left (message 102) and drops it.
  void Finish();

  bool empty() const { return waiting_ == 0; }
  std::size_t size() const { return waiting_; }

 private:
  // Saves the held group at `index`; true when it was written. A group that
  // still waits stays held, any other one is dropped.
  bool TrySave(std::size_t index);
  void Drop(std::size_t index);

  db::ConnectionSlots& connections_;
  // In document order; an empty slot once its group has left.
  std::vector<std::unique_ptr<CatalogGroupRecord>> groups_;
  // PARENT_ID -> the slots of the groups that wait for it (some may have left).
  std::unordered_map<std::string, std::vector<std::size_t>> byParent_;
  std::size_t waiting_ = 0;
};

}  // namespace zorvan::groups
