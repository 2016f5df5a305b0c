#include "features/FeatureSystemReader.h"

#include "bmecat/CatalogStore.h"
#include "bmecat/UnloadedAttributes.h"

namespace zorvan::features {
namespace {
constexpr int kTemplateNotFound = 743;  // feature group id, FT_IDREF
}  // namespace

FeatureSystemRecord* FeatureSystemReader::Record() {
  bmecat::CatalogStore& store = context_.store;
  if (store.GetFeatureSystem() == nullptr && Failed(store.CreateSectionObjects(bmecat::kFeatureSystemKind)))
    return nullptr;
  // Also gives nullptr when the store's object is of another type.
  return dynamic_cast<FeatureSystemRecord*>(store.GetFeatureSystem());
}

void FeatureSystemReader::SaveAndReset(int resetKind) {
  templatesStarted_ = 0;
  // Saving has to come before the reset, which empties the slots that are to be written.
  context_.store.SaveAll();
  if (FeatureSystemRecord* record = Record()) record->Reset(resetKind);
}

Result FeatureSystemReader::OnEvent(std::string_view text, const bmecat::Attributes* attributes,
                                    bmecat::EventKind kind) {
  FeatureSystemRecord* record = Record();
  if (record == nullptr) return S_OK;  // the next event tries again
  bmecat::DispatchState& state = context_.dispatch;
  switch (kind) {
    case bmecat::EventKind::StartElement: {
      const bool isTemplate = text == "FEATURE_TEMPLATE";
      if (text == "FEATURE_GROUP") {
        featureContext_ = kInGroup;
      } else if (isTemplate) {
        featureContext_ = kInTemplate;
        ++templatesStarted_;
      }
      state.currentElement = std::string(text);
      state.attributeTable.clear();
      if (isTemplate && attributes != nullptr) {
        for (const auto& [name, value] : attributes->Items()) state.attributeTable.emplace(name, value);
        // The type is taken from the start tag itself, so that a template
        // written without white space before its first child keeps it.
        if (FeatureTemplateRecord* slot = record->Template(templatesStarted_ - 1)) {
          if (const std::string* type = attributes->Find("type")) slot->SetTemplateType(*type);
        }
      }
      if (attributes != nullptr && !attributes->empty()) {
        const int context = featureContext_;
        const bmecat::UnloadedRecord owner =
            context == kBeforeGroups ? bmecat::UnloadedRecord::FeatureSystem : bmecat::UnloadedRecord::FeatureGroup;
        bmecat::ForEachUnreadAttribute(owner, text, *attributes, [&](const std::string& name, const std::string& value) {
          record->NoteUnloaded(name, value, context);
        });
      }
      return S_OK;
    }
    case bmecat::EventKind::Characters:
      // A 2005 group's template reference reaches the reader only when the
      // system has no template of that id.
      if (state.currentElement && *state.currentElement == "FT_IDREF" && !text.empty()) {
        context_.log.WriteMessage(kWarning, kTemplateNotFound, record->group().featureGroupId(), std::string(text));
        return S_OK;
      }
      if (state.currentElement)
        record->SetValue(*state.currentElement, text, state.attributeTable, featureContext_, templatesStarted_ - 1);
      return S_OK;
    case bmecat::EventKind::EndElement:
      state.currentElement.reset();
      if (text == "FEATURE_TEMPLATE" && templatesStarted_ == kTemplateBatchSize) {
        SaveAndReset(kResetTemplates);
      } else if (text == "FEATURE_GROUP") {
        SaveAndReset(kResetAll);
        // A text after the group is the system's, not the saved group's.
        featureContext_ = kBeforeGroups;
      }
      return S_OK;
  }
  return S_OK;
}

}  // namespace zorvan::features
