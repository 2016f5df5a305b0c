#include "bmecat/ClassificationSystem2005.h"

#include "bmecat/Dispatcher.h"

namespace zorvan::bmecat {
namespace {

bool IsSystemTemplate(std::string_view name) {
  return name == "CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE" || name == "FEATURE_TEMPLATE";
}

bool ListsValues(std::string_view name) { return name == "FT_VALUES" || name == "FT_ALLOWED_VALUES"; }

}  // namespace

Result ClassificationSystem2005::StartElement(std::string_view name, std::string_view parent) {
  switch (place_) {
    case Place::Elsewhere:
      if (IsSystemTemplate(name) && parent == "CLASSIFICATION_SYSTEM_FEATURE_TEMPLATES") {
        place_ = Place::SystemTemplate;
        reading_.Clear();
      } else if (name == "ALLOWED_VALUE" && parent == "ALLOWED_VALUES") {
        place_ = Place::AllowedValue;
        allowedValueId_.clear();
        allowedValueName_.clear();
      } else if (name == "CLASSIFICATION_GROUP" && parent == "CLASSIFICATION_GROUPS") {
        place_ = Place::Group;
        return target_.StartElement("FEATURE_GROUP", noAttributes_);
      }
      return S_OK;
    case Place::Group:
      if (name == "CLASSIFICATION_GROUP_FEATURE_TEMPLATE") {
        place_ = Place::GroupTemplate;
        reading_.Clear();
      }
      return S_OK;
    case Place::SystemTemplate:
    case Place::GroupTemplate:
      if (ListsValues(name)) reading_.listed = true;
      return S_OK;
    case Place::AllowedValue:
      return S_OK;
  }
  return S_OK;
}

// Only a text of the element's own child counts: FT_DEPENDENCIES, for one,
// holds FT_IDREFs of other templates.
Result ClassificationSystem2005::Characters(std::string_view element, std::string_view parent, std::string_view text) {
  const std::string_view trimmed = TrimXmlText(text);
  switch (place_) {
    case Place::SystemTemplate:
      if (IsSystemTemplate(parent)) {
        if (element == "FT_ID") reading_.id.append(trimmed);
        else if (element == "FT_NAME") reading_.name.append(trimmed);
      } else if (parent == "FEATURE_CONTENT" && element == "FT_ORDER") {
        reading_.order.append(trimmed);
      }
      return S_OK;
    case Place::GroupTemplate:
      if (parent != "CLASSIFICATION_GROUP_FEATURE_TEMPLATE") return S_OK;
      if (element == "FT_IDREF") reading_.id.append(trimmed);
      else if (element == "FT_ORDER") reading_.order.append(trimmed);
      return S_OK;
    case Place::AllowedValue:
      if (parent != "ALLOWED_VALUE") return S_OK;
      if (element == "ALLOWED_VALUE_ID") allowedValueId_.append(trimmed);
      else if (element == "ALLOWED_VALUE_NAME") allowedValueName_.append(trimmed);
      return S_OK;
    case Place::Group:
      if (parent != "CLASSIFICATION_GROUP") return S_OK;
      // Passed on at once (pieces of one text are appended by the reader):
      // the group's id and name come before its templates.
      if (element == "CLASSIFICATION_GROUP_ID") return EmitText("FEATURE_GROUP_ID", trimmed);
      if (element == "CLASSIFICATION_GROUP_NAME") return EmitText("FEATURE_GROUP_NAME", trimmed);
      // Its other texts (CLASSIFICATION_GROUP_PARENT_ID, a description) go
      // to the reader as they are, which names them as not loaded.
      return trimmed.empty() ? S_OK : EmitText(element, trimmed);
    case Place::Elsewhere:
      // The system's own texts likewise; its name is 1.2's FEATURE_SYSTEM_NAME.
      if (parent != "CLASSIFICATION_SYSTEM" || trimmed.empty()) return S_OK;
      return EmitText(element == "CLASSIFICATION_SYSTEM_NAME" ? std::string_view("FEATURE_SYSTEM_NAME") : element,
                      trimmed);
  }
  return S_OK;
}

Result ClassificationSystem2005::EndElement(std::string_view name) {
  switch (place_) {
    case Place::SystemTemplate:
      if (IsSystemTemplate(name)) {
        place_ = Place::Elsewhere;
        // The first template of an id is the one products and groups mean.
        if (!reading_.id.empty()) templates_.try_emplace(reading_.id, reading_);
      }
      return S_OK;
    case Place::AllowedValue:
      if (name == "ALLOWED_VALUE") {
        place_ = Place::Elsewhere;
        if (!allowedValueId_.empty()) allowedValues_.try_emplace(allowedValueId_, allowedValueName_);
      }
      return S_OK;
    case Place::GroupTemplate:
      if (name != "CLASSIFICATION_GROUP_FEATURE_TEMPLATE") return S_OK;
      place_ = Place::Group;
      return EmitGroupTemplate();
    case Place::Group:
      if (name != "CLASSIFICATION_GROUP") return S_OK;
      place_ = Place::Elsewhere;
      return target_.EndElement("FEATURE_GROUP");
    case Place::Elsewhere:
      return S_OK;
  }
  return S_OK;
}

Result ClassificationSystem2005::EmitText(std::string_view element, std::string_view text) {
  Result result = target_.StartElement(element, noAttributes_);
  if (!Failed(result)) result = target_.Characters(text);
  if (!Failed(result)) result = target_.EndElement(element);
  return result;
}

Result ClassificationSystem2005::EmitGroupTemplate() {
  const auto found = templates_.find(reading_.id);
  // A reference to no template of the system reaches the reader as it is.
  if (found == templates_.end()) return EmitText("FT_IDREF", reading_.id);
  const Template& defined = found->second;
  if (freeEntry_.Items().empty()) freeEntry_.Add("type", "free_entry");
  const bool listed = reading_.listed || defined.listed;
  Result result = target_.StartElement("FEATURE_TEMPLATE", listed ? noAttributes_ : freeEntry_);
  if (!Failed(result)) result = EmitText("FT_NAME", defined.name);
  const std::string& order = reading_.order.empty() ? defined.order : reading_.order;
  if (!Failed(result) && !order.empty()) result = EmitText("FT_ORDER", order);
  if (!Failed(result)) result = target_.EndElement("FEATURE_TEMPLATE");
  return result;
}

const std::string* ClassificationSystem2005::TemplateName(const std::string& id) const {
  const auto found = templates_.find(id);
  return found != templates_.end() ? &found->second.name : nullptr;
}

const std::string* ClassificationSystem2005::AllowedValueName(const std::string& id) const {
  const auto found = allowedValues_.find(id);
  return found != allowedValues_.end() ? &found->second : nullptr;
}

}  // namespace zorvan::bmecat
