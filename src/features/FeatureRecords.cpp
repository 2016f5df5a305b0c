// Construction, filling and resetting of the feature system records.
#include <utility>

#include "base/LeadingNumber.h"
#include "db/ColumnSizes.h"
#include "features/FeatureRecords.h"

#include "bmecat/RunValues.h"

namespace zorvan::features {
namespace {

constexpr int kFeatureGroupTextStored = 459;  // feature group, element, stored text

// The records have no default constructor, so the index pack serves to repeat one constructor
// call: with a batch size of 10 it expands to ten identical initialisers. The index itself is
// discarded.
template <std::size_t... I>
std::array<FeatureTemplateRecord, kTemplateBatchSize> MakeTemplates(const FeatureEnvironment& environment,
                                                                    const FeatureWidths& widths,
                                                                    std::index_sequence<I...>) {
  return {((void)I, FeatureTemplateRecord(environment, widths))...};
}

}  // namespace

FeatureWidths FeatureWidths::From(db::ColumnSizes& sizes) {
  FeatureWidths widths;
  widths.featureGroupId = sizes.ColumnWidth("PROPERTYGROUP.PROPERTYGROUPFEATUREID");
  widths.featureGroupName = sizes.ColumnWidth("PROPERTYGROUP.PROPERTYGROUPNAME");
  widths.propertyName = sizes.ColumnWidth("PROPERTY.PROPERTYNAME");
  return widths;
}

// --- FeatureGroupRecord

FeatureGroupRecord::FeatureGroupRecord(const FeatureEnvironment& environment, const FeatureWidths& widths)
    : environment_(environment),
      featureGroupId_(widths.featureGroupId),
      owner_{kFeatureGroupTextStored, &featureGroupId_.str()},
      featureGroupName_(widths.featureGroupName) {
  // Both fields share the owner, which holds the address of the id's string and so shows the id as
  // read so far. This needs featureGroupId_ to be declared before owner_, since members are
  // initialised in declaration order.
  featureGroupId_.SetOwner(&owner_);
  featureGroupName_.SetOwner(&owner_);
}

// Texts are appended so that an element delivered in pieces ends up whole: "Dimen" and "sions"
// give "Dimensions" if the column is wide enough. False tells FeatureSystemRecord::SetValue to
// report the text as unloaded.
bool FeatureGroupRecord::SetValue(std::string_view elementName, std::string_view text) {
  if (elementName == "FEATURE_GROUP_ID") {
    featureGroupId_.Append(text, environment_.log, elementName);
  } else if (elementName == "FEATURE_GROUP_NAME") {
    featureGroupName_.Append(text, environment_.log, elementName);
  } else {
    return false;
  }
  return true;
}

void FeatureGroupRecord::Reset() {
  // The id must go back to 0: a failed Save leaves it as it was, and MapPropertyToGroup would
  // otherwise map the next group's templates to the previous group's row.
  propertyGroupId_ = 0;
  featureGroupId_.Clear();
  featureGroupName_.Clear();
}

// --- FeatureTemplateRecord

FeatureTemplateRecord::FeatureTemplateRecord(const FeatureEnvironment& environment, const FeatureWidths& widths)
    : environment_(environment), name_(widths.propertyName) {}

void FeatureTemplateRecord::SetTemplateType(std::string_view type) {
  if (type == "free_entry") dataType_ = kFreeEntry;
}

bool FeatureTemplateRecord::SetValue(std::string_view elementName, std::string_view text,
                                     const bmecat::AttributeTable& attributes) {
  if (elementName == "FT_NAME") {
    name_.Append(text, environment_.log, elementName);
  } else if (elementName == "FT_ORDER") {
    order_ = LeadingNumber(text);
  } else {
    // The reader fills the table only for FEATURE_TEMPLATE and clears it at every start tag, so
    // the type is found while that element itself is current. Its own text, such as white space
    // before the first child, counts as taken and is not reported.
    const auto type = attributes.find("type");
    if (type != attributes.end()) SetTemplateType(type->second);
    return elementName == "FEATURE_TEMPLATE";
  }
  return true;
}

void FeatureTemplateRecord::Reset() {
  propertyId_ = 0;
  order_ = 0;
  // SetTemplateType can only switch to free entry, so a reused slot gets back to listed here.
  dataType_ = kListed;
  name_.Clear();
}

// --- FeatureSystemRecord

FeatureSystemRecord::FeatureSystemRecord(const FeatureEnvironment& environment, const FeatureWidths& widths)
    : environment_(environment),
      group_(environment, widths),
      templates_(MakeTemplates(environment, widths, std::make_index_sequence<kTemplateBatchSize>{})) {
  for (FeatureTemplateRecord& slot : templates_) slot.SetOwner(group_.owner());
}

FeatureTemplateRecord* FeatureSystemRecord::Template(int index) {
  // The reader passes -1 while no template has been started, so nullptr is an ordinary answer
  // here.
  if (index < 0 || index >= kTemplateBatchSize) return nullptr;
  return &templates_[static_cast<std::size_t>(index)];
}

void FeatureSystemRecord::SetValue(std::string_view elementName, std::string_view text,
                                   const bmecat::AttributeTable& attributes, int context, int templateIndex) {
  bool taken = false;
  if (context == kInGroup) {
    taken = group_.SetValue(elementName, text);
  } else if (context == kInTemplate) {
    // No slot: text outside a template after a batch was saved.
    if (FeatureTemplateRecord* slot = Template(templateIndex)) {
      // Save writes the slots below this count: text for index 2 makes it 3. It is set even when
      // the slot then refuses the element.
      templateCount_ = templateIndex + 1;
      taken = slot->SetValue(elementName, text, attributes);
    }
  }
  // FT_UNIT, FT_DESCR, FEATURE_GROUP_DESCR, FEATURE_SYSTEM_NAME...: no column takes them.
  if (!taken) NoteUnloaded(elementName, text, context);
}

void FeatureSystemRecord::NoteUnloaded(std::string_view elementName, std::string_view text, int context) {
  if (text.empty()) return;
  if (context == kInGroup || context == kInTemplate)
    environment_.values.unloadedValues.Note(environment_.log, bmecat::UnloadedRecord::FeatureGroup,
                                            group_.featureGroupId(), elementName, text);
  else
    environment_.values.unloadedValues.Note(environment_.log, bmecat::UnloadedRecord::FeatureSystem, {}, elementName,
                                            text);
}

Result FeatureSystemRecord::Reset(int kind) {
  if (kind != kResetTemplates && kind != kResetAll) return S_OK;
  for (auto& slot : templates_) slot.Reset();
  templateCount_ = 0;
  // A templates-only reset keeps the group with its id and texts, so the next batch of the same
  // group is saved under it.
  if (kind == kResetAll) group_.Reset();
  return S_OK;
}

}  // namespace zorvan::features
