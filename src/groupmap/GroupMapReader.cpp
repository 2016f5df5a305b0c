/*
 * Turns the events of the group map into one record at a time: a placement's start tag opens its
 * log record and fixes the mode, character events fill the field of the element last opened, and
 * the placement's end tag saves and empties the record. The events share the current element and
 * the attribute table kept in the context's dispatch state.
 */
#include "groupmap/GroupMapReader.h"

#include "groupmap/GroupMapRecord.h"

namespace zorvan::groupmap {

namespace {
constexpr std::string_view kPlacementElement = "ARTICLE_TO_CATALOGGROUP_MAP";
}  // namespace

GroupMapRecord* GroupMapReader::Record(Result& failure) {
  if (!context_.store.GetGroupMap()) {
    failure = context_.store.CreateSectionObjects(bmecat::kGroupMapKind);
    if (Failed(failure)) return nullptr;
    // A fresh record starts as not set, so it is given the last mode: after a delete, a start tag
    // with attributes but no mode still deletes.
    if (auto* made = static_cast<GroupMapRecord*>(context_.store.GetGroupMap())) made->mode = lastMode_;
  }
  return static_cast<GroupMapRecord*>(context_.store.GetGroupMap());
}

Result GroupMapReader::OnEvent(std::string_view text, const bmecat::Attributes* attributes, bmecat::EventKind kind) {
  Result failure = S_OK;
  GroupMapRecord* record = Record(failure);
  if (!record) return failure;
  bmecat::DispatchState& state = context_.dispatch;

  switch (kind) {
    case bmecat::EventKind::StartElement:
      state.currentElement = std::string(text);
      if (text == "ARTICLE_TO_CATALOGGROUP_MAP") {
        // The placement's warnings and errors name it by this line and by
        // its ART_ID and CATALOG_GROUP_ID once read.
        context_.log.BeginRecord(kPlacementElement, state.line);
        state.attributeTable.clear();
        if (attributes)
          for (const auto& [name, value] : attributes->Items()) state.attributeTable.emplace(name, value);
        // The mode is taken when the element starts, so that a document
        // without white space between its tags keeps its modes.
        record->TakeMode(state.attributeTable);
        lastMode_ = record->mode;
      }
      break;
    case bmecat::EventKind::Characters:
      if (state.currentElement) {
        record->SetValue(*state.currentElement, text, state.attributeTable);
        lastMode_ = record->mode;
      }
      break;
    case bmecat::EventKind::EndElement:
      // Text between this end tag and the next start tag then finds no current element and is not
      // appended to the closed field.
      state.currentElement.reset();
      if (context_.log.Record().Active()) {
        if (text == "ART_ID") context_.log.Record().supplierAid = record->artId.str();
        if (text == "CATALOG_GROUP_ID") context_.log.Record().groupId = record->catalogGroupId.str();
      }
      if (text == "ARTICLE_TO_CATALOGGROUP_MAP") {
        // Saving reads the fields, so it precedes the reset; the log record is closed last, so
        // that messages written while saving still name this placement.
        context_.store.SaveAll();
        record->Reset();
        context_.log.EndRecord();
      }
      state.attributeTable.clear();
      break;
  }
  return S_OK;
}

}  // namespace zorvan::groupmap
