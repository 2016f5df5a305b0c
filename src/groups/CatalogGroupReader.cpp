#include "groups/CatalogGroupReader.h"

#include <algorithm>
#include <iterator>

#include "bmecat/CatalogStore.h"
#include "bmecat/UnloadedAttributes.h"
#include "groups/CatalogGroupRecord.h"

namespace zorvan::groups {
namespace {

constexpr int kRepeatedGroupId = 440;
constexpr int kRepeatedElementNotLoaded = 910;  // GROUP_ID, element, text, element

// The bit of an element whose text fills one column of the node, or 0.
unsigned OnceBit(std::string_view element) {
  static constexpr std::string_view kOnce[] = {"GROUP_ID", "GROUP_NAME", "GROUP_DESCRIPTION", "PARENT_ID",
                                               "GROUP_ORDER"};
  for (unsigned i = 0; i < std::size(kOnce); ++i)
    if (element == kOnce[i]) return 1u << i;
  return 0;
}

}  // namespace

bool CatalogGroupReader::BatchExists() const {
  // After a release the store still answers its ten slots, all empty.
  const auto slots = context_.store.GetGroups();
  return !slots.empty() && slots.front() != nullptr;
}

CatalogGroupRecord* CatalogGroupReader::CurrentGroup() const {
  const auto slots = context_.store.GetGroups();
  if (groupCount_ < 1 || static_cast<std::size_t>(groupCount_) > slots.size()) return nullptr;
  return dynamic_cast<CatalogGroupRecord*>(slots[static_cast<std::size_t>(groupCount_ - 1)].get());
}

BoundedText* CatalogGroupReader::ExtensionField() const {
  CatalogGroupRecord* group = CurrentGroup();
  return group != nullptr ? &group->userDefinedExtensionText() : nullptr;
}

void CatalogGroupReader::RefuseRepeatedId(CatalogGroupRecord& group) {
  // A cut id is no id of the document: its group is refused as over-long.
  if (!group.hasData() || group.groupId().empty() || group.groupIdOverlong()) return;
  if (groupIdsRead_.insert(group.groupId()).second) return;
  // A second node of the id could never be reached: placements and children
  // find the first.
  context_.log.WriteMessage(kWarning, kRepeatedGroupId, group.groupId(), group.groupName());
  group.Reset();
}

void CatalogGroupReader::WriteBatch() {
  // Without a batch the store's current objects are another section's (the
  // header's): saving them again would register the catalog twice.
  if (!BatchExists()) {
    groupCount_ = 0;
    return;
  }
  const auto slots = context_.store.GetGroups();
  const std::size_t held = std::min(slots.size(), static_cast<std::size_t>(groupCount_));
  for (std::size_t i = 0; i < held; ++i) {
    if (auto* group = dynamic_cast<CatalogGroupRecord*>(slots[i].get())) {
      RefuseRepeatedId(*group);
      group->MayWaitForParent(true);
    }
  }
  context_.store.SaveAll();
  // In slot order: a group that waits for a parent later in the batch is
  // held before that parent's turn writes it.
  for (std::size_t i = 0; i < held; ++i) {
    auto* group = dynamic_cast<CatalogGroupRecord*>(slots[i].get());
    if (group == nullptr) continue;
    if (group->outcome() == SaveOutcome::WaitsForParent) {
      // The group waits in its own record; the slot gets a new one.
      std::unique_ptr<bmecat::PendingObject> taken = context_.store.TakeGroup(i);
      if (taken.get() == group) {
        waiting_.Hold(std::unique_ptr<CatalogGroupRecord>(static_cast<CatalogGroupRecord*>(taken.release())));
        continue;
      }
      group->ReportMissingParent();  // no record to wait in
    } else if (group->outcome() == SaveOutcome::Written) {
      waiting_.WriteChildrenOf(group->groupId());
    }
    group->Reset();
  }
  groupCount_ = 0;
}

void CatalogGroupReader::NoteUnreadAttributes(std::string_view element, const bmecat::Attributes& attributes) {
  const CatalogGroupRecord* group = groupCount_ < 1 ? nullptr : CurrentGroup();
  const bmecat::UnloadedRecord kind = group ? bmecat::UnloadedRecord::Group : bmecat::UnloadedRecord::GroupSystem;
  bmecat::ForEachUnreadAttribute(kind, element, attributes, [&](const std::string& name, const std::string& value) {
    context_.values.unloadedValues.Note(context_.log, kind, group ? group->groupId() : std::string(), name, value);
  });
}

Result CatalogGroupReader::OnEvent(std::string_view text, const bmecat::Attributes* attributes,
                                   bmecat::EventKind kind) {
  bmecat::DispatchState& state = context_.dispatch;
  switch (kind) {
    case bmecat::EventKind::StartElement: {
      if (!BatchExists()) {
        // A new section: the batch made for an earlier one is gone.
        groupCount_ = 0;
        const Result made = context_.store.CreateSectionObjects(bmecat::kGroupsKind);
        if (Failed(made)) return made;
      }
      if (extension_.Inside() || text == bmecat::kExtensionsElement) {
        extension_.Start(text, attributes, ExtensionField(), context_.log);
        state.currentElement.reset();
        state.attributeTable.clear();
        return S_OK;
      }
      const bool isGroup = text == "CATALOG_STRUCTURE";
      if (isGroup) {
        // Groups do not nest in a valid document; a full batch is written
        // before an eleventh group could overrun it.
        if (groupCount_ >= bmecat::kGroupBatchSize) WriteBatch();
        ++groupCount_;
        context_.log.BeginRecord(kGroupRecordElement, state.line);
        if (CatalogGroupRecord* group = CurrentGroup()) group->SetLine(state.line);
      }
      state.currentElement = std::string(text);
      state.attributeTable.clear();
      // A second one would run on from the first in its column.
      if (isGroup) givenOnce_ = 0;
      const unsigned once = groupCount_ < 1 ? 0 : OnceBit(text);
      repeated_ = (givenOnce_ & once) != 0;
      givenOnce_ |= once;
      if (isGroup && attributes != nullptr) {
        for (const auto& [name, value] : attributes->Items()) state.attributeTable.emplace(name, value);
        // The type is taken from the start tag itself, so that a document
        // without white space between tags keeps its leaf groups.
        if (CatalogGroupRecord* group = CurrentGroup()) {
          if (const std::string* type = attributes->Find("type")) group->SetNodeType(*type);
        }
      }
      if (attributes != nullptr && !attributes->empty()) NoteUnreadAttributes(text, *attributes);
      return S_OK;
    }
    case bmecat::EventKind::Characters: {
      if (extension_.Inside()) {
        extension_.Text(text, ExtensionField(), context_.log);
        return S_OK;
      }
      if (!state.currentElement) return S_OK;
      if (groupCount_ < 1) {
        // GROUP_SYSTEM_ID, GROUP_SYSTEM_NAME...: the group system has no row.
        if (!text.empty())
          context_.values.unloadedValues.Note(context_.log, bmecat::UnloadedRecord::GroupSystem, {},
                                              *state.currentElement, text);
        return S_OK;
      }
      CatalogGroupRecord* group = CurrentGroup();
      if (group != nullptr && repeated_) {
        if (!text.empty())
          context_.values.unloadedValues.NoteAs(context_.log, bmecat::UnloadedRecord::Group, *state.currentElement,
                                                kRepeatedElementNotLoaded, group->groupId(), *state.currentElement,
                                                std::string(text), *state.currentElement);
        return S_OK;
      }
      if (group != nullptr) group->SetValue(*state.currentElement, text, state.attributeTable);
      return S_OK;
    }
    case bmecat::EventKind::EndElement: {
      state.currentElement.reset();
      if (extension_.Inside()) {
        extension_.End(text, ExtensionField(), context_.log);
        return S_OK;
      }
      if (text == "MIME_SOURCE") {
        if (CatalogGroupRecord* group = CurrentGroup()) group->EndMimeSource();
      }
      if (text == "GROUP_ID" && context_.log.Record().Active()) {
        if (CatalogGroupRecord* group = CurrentGroup()) context_.log.Record().groupId = group->groupId();
      }
      if (text == "CATALOG_STRUCTURE") context_.log.EndRecord();
      if (text == "CATALOG_STRUCTURE" && groupCount_ == bmecat::kGroupBatchSize) {
        WriteBatch();
      } else if (text == "CATALOG_GROUP_SYSTEM") {
        WriteBatch();
        // Every parent the group system gives has been written now.
        waiting_.Finish();
      }
      return S_OK;
    }
  }
  return S_OK;
}

}  // namespace zorvan::groups
