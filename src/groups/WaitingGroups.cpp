/*
 * Parks groups whose parent is unknown and retries them, through their own Save, once a parent is
 * written or the group system ends. Slots in groups_ keep document order, byParent_ finds them by
 * parent id, and waiting_ counts the occupied ones.
 */
#include "groups/WaitingGroups.h"

#include "db/CatalogDatabase.h"

namespace zorvan::groups {

void WaitingGroups::Hold(std::unique_ptr<CatalogGroupRecord> group) {
  if (!group) return;
  // The size before the push is the new group's slot.
  byParent_[group->parentId()].push_back(groups_.size());
  groups_.push_back(std::move(group));
  ++waiting_;
}

void WaitingGroups::Drop(std::size_t index) {
  // The slot is emptied, not erased, because byParent_ holds indexes into groups_.
  groups_[index].reset();
  --waiting_;
}

bool WaitingGroups::TrySave(std::size_t index) {
  CatalogGroupRecord& group = *groups_[index];
  group.MayWaitForParent(true);
  group.Save(connections_.catalog, connections_.common);
  switch (group.outcome()) {
    case SaveOutcome::Written: Drop(index); return true;
    case SaveOutcome::WaitsForParent: return false;
    default: Drop(index); return false;  // refused, and logged as such
  }
}

void WaitingGroups::WriteChildrenOf(const std::string& groupId) {
  if (waiting_ == 0) return;
  // The groups written, whose waiting children come next: the children of
  // one parent in document order, then their own children.
  std::vector<std::string> written{groupId};
  // `written` grows while it is walked: if B and C wait for A, and D for B, it becomes A, B, C, D.
  for (std::size_t next = 0; next < written.size() && waiting_ > 0; ++next) {
    const auto found = byParent_.find(written[next]);
    if (found == byParent_.end()) continue;
    // The list leaves the map first, since a group that still waits is entered in byParent_ again
    // below.
    const std::vector<std::size_t> children = std::move(found->second);
    byParent_.erase(found);
    for (const std::size_t index : children) {
      if (!groups_[index]) continue;
      // Copied now, because a successful TrySave destroys the record.
      std::string childId = groups_[index]->groupId();
      if (TrySave(index)) {
        written.push_back(std::move(childId));
      } else if (groups_[index]) {
        byParent_[groups_[index]->parentId()].push_back(index);  // still waits
      }
    }
  }
}

void WaitingGroups::Finish() {
  bool progress = waiting_ > 0;
  while (progress) {
    // Each further round needs a write in the last one, so the loop ends.
    progress = false;
    for (std::size_t index = 0; index < groups_.size(); ++index) {
      if (!groups_[index]) continue;
      const std::string groupId = groups_[index]->groupId();
      if (TrySave(index)) {
        progress = true;
        WriteChildrenOf(groupId);
      }
    }
  }
  for (auto& group : groups_)
    if (group) group->ReportMissingParent();
  groups_.clear();
  byParent_.clear();
  waiting_ = 0;
}

}  // namespace zorvan::groups
