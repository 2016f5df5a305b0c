/*
 * Translates the events of a classification system into the feature group and feature template
 * events that target_ reads. place_ records which element the reading is in and decides what a
 * start tag, a text or an end tag means. System templates and allowed values are collected by id;
 * a group's template is only a reference, merged with the collected one when it ends, so the
 * system templates must have been read before the groups. Texts and attributes with no counterpart
 * are held under their path and passed on later, and End sends those of templates that no group
 * referred to.
 */
#include "bmecat/ClassificationSystem2005.h"

#include "bmecat/Dispatcher.h"

namespace zorvan::bmecat {
namespace {

// Tested against the element itself and against the parent of a text, so both names lead to the
// same handling.
bool IsSystemTemplate(std::string_view name) {
  return name == "CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE" || name == "FEATURE_TEMPLATE";
}

// Seeing either element is enough: it marks the template as listed, and EmitGroupTemplate then
// leaves out the free_entry attribute.
bool ListsValues(std::string_view name) { return name == "FT_VALUES" || name == "FT_ALLOWED_VALUES"; }

}  // namespace

Result ClassificationSystem2005::StartElement(const std::vector<std::string>& names, const Attributes& attributes) {
  // Must run before the attributes are held: it moves place_ to the new element, which decides
  // their list and path, and it clears reading_, which would wipe them.
  const Result result = Enter(names);
  if (!attributes.empty()) HoldAttributes(names, attributes);
  return result;
}

void ClassificationSystem2005::HoldAttributes(const std::vector<std::string>& names, const Attributes& attributes) {
  // A template's go with its texts, named with the group that refers to it.
  std::vector<OtherText>& texts =
      place_ == Place::SystemTemplate || place_ == Place::GroupTemplate ? reading_.others : held_;
  // An attribute x of an FT_VALUES directly below a template is held as "FT_VALUES@x".
  std::string path = HeldPath(names);
  // The place's own element (a CLASSIFICATION_GROUP) by its name.
  if (path.empty()) path = names.back();
  for (const auto& [attribute, value] : attributes.Items())
    if (attribute != "lang" && !TrimXmlText(value).empty()) texts.emplace_back(path + "@" + attribute, value);
}

Result ClassificationSystem2005::Enter(const std::vector<std::string>& names) {
  const std::string_view name = names.back();
  const std::string_view parent = names.size() > 1 ? std::string_view(names[names.size() - 2]) : "";
  // A new element starts a new text. Without this, its characters would be joined to the entry
  // held last, which may be an attribute value.
  textOpen_ = false;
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
        // Set here as well because this branch returns the target's result and skips the
        // assignment below.
        placeDepth_ = names.size();
        return target_.StartElement("FEATURE_GROUP", noAttributes_);
      } else {
        return S_OK;
      }
      placeDepth_ = names.size();
      return S_OK;
    case Place::Group:
      // The texts of the group itself have gone to the target already; from here on they are
      // collected until the template ends.
      if (name == "CLASSIFICATION_GROUP_FEATURE_TEMPLATE") {
        place_ = Place::GroupTemplate;
        placeDepth_ = names.size();
        reading_.Clear();
      }
      return S_OK;
    case Place::SystemTemplate:
    case Place::GroupTemplate:
      // No element inside a template changes the place, so nested ones are told apart by name and
      // parent in Characters.
      if (ListsValues(name)) reading_.listed = true;
      return S_OK;
    case Place::AllowedValue:
      return S_OK;
  }
  return S_OK;
}

void ClassificationSystem2005::Hold(std::vector<OtherText>& texts, const std::vector<std::string>& names,
                                    std::string_view text) {
  // One text may arrive in several pieces. They are joined untrimmed, so "ab " and "cd" become "ab
  // cd"; EmitTexts trims the whole.
  if (textOpen_ && !texts.empty()) {
    texts.back().second.append(text);
    return;
  }
  texts.emplace_back(HeldPath(names), std::string(text));
  textOpen_ = true;
}

// Joins the names below the current place with '/', giving an empty path for the place's own
// element.
std::string ClassificationSystem2005::HeldPath(const std::vector<std::string>& names) const {
  // Below the place's own element; an allowed value's texts and the
  // system's own say where they stand from the value or the system.
  std::size_t from = place_ == Place::Elsewhere ? 1 : placeDepth_;
  // One step back puts ALLOWED_VALUE itself at the head of the path.
  if (place_ == Place::AllowedValue) --from;
  std::string path;
  // placeDepth_ counts the names down to the place's element, so it is also the index of the first
  // name below it: with depth 5 and seven names, the names at 5 and 6 form the path.
  for (std::size_t i = from; i < names.size(); ++i) {
    if (!path.empty()) path += '/';
    path += names[i];
  }
  return path;
}

// Only a text of the element's own child counts: FT_DEPENDENCIES, for one,
// holds FT_IDREFs of other templates. Every other text is held, and handed
// on under its path for the reader to name.
Result ClassificationSystem2005::Characters(const std::vector<std::string>& names, std::string_view text) {
  // Each case below looks at the parent, which the root element does not have.
  if (names.size() < 2) return S_OK;
  const std::string_view element = names.back();
  const std::string_view parent = names[names.size() - 2];
  const std::string_view trimmed = TrimXmlText(text);
  switch (place_) {
    case Place::SystemTemplate:
      // Appended, not assigned, because a text may come in pieces.
      if (IsSystemTemplate(parent) && element == "FT_ID") reading_.id.append(trimmed);
      else if (IsSystemTemplate(parent) && element == "FT_NAME") reading_.name.append(trimmed);
      else if (parent == "FEATURE_CONTENT" && element == "FT_ORDER") reading_.order.append(trimmed);
      else Hold(reading_.others, names, text);
      return S_OK;
    case Place::GroupTemplate:
      if (parent == "CLASSIFICATION_GROUP_FEATURE_TEMPLATE" && element == "FT_IDREF") reading_.id.append(trimmed);
      else if (parent == "CLASSIFICATION_GROUP_FEATURE_TEMPLATE" && element == "FT_ORDER") reading_.order.append(trimmed);
      else Hold(reading_.others, names, text);
      return S_OK;
    case Place::AllowedValue:
      if (parent == "ALLOWED_VALUE" && element == "ALLOWED_VALUE_ID") allowedValueId_.append(trimmed);
      else if (parent == "ALLOWED_VALUE" && element == "ALLOWED_VALUE_NAME") allowedValueName_.append(trimmed);
      else Hold(held_, names, text);
      return S_OK;
    case Place::Group:
      // Text directly inside the group, such as the line breaks between its children, lands here
      // too, as its parent is CLASSIFICATION_GROUPS. EmitTexts drops it when it is blank.
      if (parent != "CLASSIFICATION_GROUP") {
        Hold(held_, names, text);
        return S_OK;
      }
      // Passed on at once (pieces of one text are appended by the reader):
      // the group's id and name come before its templates.
      if (element == "CLASSIFICATION_GROUP_ID") return EmitText("FEATURE_GROUP_ID", trimmed);
      if (element == "CLASSIFICATION_GROUP_NAME") return EmitText("FEATURE_GROUP_NAME", trimmed);
      // Its other texts (CLASSIFICATION_GROUP_PARENT_ID, a description) go
      // to the reader as they are, which names them as not loaded.
      return trimmed.empty() ? S_OK : EmitText(element, trimmed);
    case Place::Elsewhere:
      if (parent != "CLASSIFICATION_SYSTEM") {
        Hold(held_, names, text);
        return S_OK;
      }
      // The system's own texts likewise; its name is 1.2's FEATURE_SYSTEM_NAME.
      if (trimmed.empty()) return S_OK;
      return EmitText(element == "CLASSIFICATION_SYSTEM_NAME" ? std::string_view("FEATURE_SYSTEM_NAME") : element,
                      trimmed);
  }
  return S_OK;
}

Result ClassificationSystem2005::EndElement(std::string_view name) {
  // Text after an end tag belongs to the enclosing element and must not be joined to the one just
  // closed.
  textOpen_ = false;
  switch (place_) {
    case Place::SystemTemplate:
      // End tags of inner elements change nothing. A template without an id cannot be referred to,
      // so it is not stored and only its held texts are passed on.
      if (IsSystemTemplate(name)) {
        place_ = Place::Elsewhere;
        // The first template of an id is the one products and groups mean;
        // another of that id is named as the system's.
        if (reading_.id.empty() || !templates_.try_emplace(reading_.id, reading_).second)
          return EmitTexts(reading_.others);
        // Filled for stored templates only, so the lookup in End finds each id, and its texts come
        // out in document order.
        templateOrder_.push_back(reading_.id);
      }
      return S_OK;
    case Place::AllowedValue:
      if (name == "ALLOWED_VALUE") {
        place_ = Place::Elsewhere;
        // A value without an id is not stored, and of several with the same id the first one
        // stays.
        if (!allowedValueId_.empty() &&
            allowedValues_.try_emplace(allowedValueId_, AllowedValue{allowedValueId_, allowedValueName_}).second)
          allowedValueOrder_.push_back(allowedValueId_);
      }
      return EmitHeld();
    case Place::GroupTemplate:
      if (name != "CLASSIFICATION_GROUP_FEATURE_TEMPLATE") return S_OK;
      // The group is still open, so the place goes back to it and not to Elsewhere.
      place_ = Place::Group;
      return EmitGroupTemplate();
    case Place::Group:
      if (name == "CLASSIFICATION_GROUP") place_ = Place::Elsewhere;
      // Sent before FEATURE_GROUP is closed, so that the target receives the texts inside the
      // group they belong to.
      if (const Result result = EmitHeld(); Failed(result)) return result;
      // place_ has changed only if this was the group's own end tag; the end of a child leaves the
      // group open.
      return place_ == Place::Elsewhere ? target_.EndElement("FEATURE_GROUP") : S_OK;
    case Place::Elsewhere:
      return EmitHeld();
  }
  return S_OK;
}

Result ClassificationSystem2005::EmitHeld() {
  const Result result = EmitTexts(held_);
  // Cleared after a failure too, so that no text is sent twice.
  held_.clear();
  return result;
}

// To be called after the last group, when the referred marks are complete. Referred templates are
// skipped because EmitGroupTemplate sent their texts with the group.
Result ClassificationSystem2005::End() {
  for (const std::string& id : templateOrder_) {
    const Template& defined = templates_.at(id);
    if (defined.referred) continue;
    if (const Result result = EmitTexts(defined.others); Failed(result)) return result;
  }
  return S_OK;
}

Result ClassificationSystem2005::EmitTexts(const std::vector<OtherText>& texts) {
  for (const auto& [path, text] : texts) {
    const std::string_view trimmed = TrimXmlText(text);
    if (trimmed.empty()) continue;
    if (const Result result = EmitText(path, trimmed); Failed(result)) return result;
  }
  return S_OK;
}

// Plays a whole element to the target, without attributes. The name may be a held path such as
// "FT_VALUES@x"; the first failing step ends the sequence and is returned.
Result ClassificationSystem2005::EmitText(std::string_view element, std::string_view text) {
  Result result = target_.StartElement(element, noAttributes_);
  if (!Failed(result)) result = target_.Characters(text);
  if (!Failed(result)) result = target_.EndElement(element);
  return result;
}

// Builds one FEATURE_TEMPLATE from the definition and the group's reference. A reference to id
// "F1", defined with name "Width" and order "5", yields FT_NAME "Width" and FT_ORDER "5", then the
// held texts of both.
Result ClassificationSystem2005::EmitGroupTemplate() {
  const auto found = templates_.find(reading_.id);
  // A reference to no template of the system reaches the reader as it is.
  if (found == templates_.end()) {
    const Result result = EmitText("FT_IDREF", reading_.id);
    return Failed(result) ? result : EmitTexts(reading_.others);
  }
  Template& defined = found->second;
  // Keeps End from sending the definition's texts once more.
  defined.referred = true;
  // Filled at the first use and shared by all later templates.
  if (freeEntry_.Items().empty()) freeEntry_.Add("type", "free_entry");
  // Values listed on either side, in the definition or in the reference, make the template a
  // listed one.
  const bool listed = reading_.listed || defined.listed;
  Result result = target_.StartElement("FEATURE_TEMPLATE", listed ? noAttributes_ : freeEntry_);
  if (!Failed(result)) result = EmitText("FT_NAME", defined.name);
  // An order given with the reference wins over the one in the definition; with neither, FT_ORDER
  // is left out.
  const std::string& order = reading_.order.empty() ? defined.order : reading_.order;
  if (!Failed(result) && !order.empty()) result = EmitText("FT_ORDER", order);
  if (!Failed(result)) result = EmitTexts(defined.others);
  if (!Failed(result)) result = EmitTexts(reading_.others);
  if (!Failed(result)) result = target_.EndElement("FEATURE_TEMPLATE");
  return result;
}

// Returns a pointer into the stored template, or nullptr for an unknown id. Unlike a group's
// reference this does not mark the template as referred, so End still sends its texts.
const std::string* ClassificationSystem2005::TemplateName(const std::string& id) const {
  const auto found = templates_.find(id);
  return found != templates_.end() ? &found->second.name : nullptr;
}

// The lookup also marks the value as used, which takes it off the list that
// UnreferredAllowedValues returns.
const std::string* ClassificationSystem2005::TakeAllowedValueName(const std::string& id) {
  const auto found = allowedValues_.find(id);
  if (found == allowedValues_.end()) return nullptr;
  found->second.referred = true;
  return &found->second.name;
}

// Meaningful once all lookups are done, since a later TakeAllowedValueName can still mark a value.
// The pointers refer to the stored values, in document order.
std::vector<const ClassificationSystem2005::AllowedValue*> ClassificationSystem2005::UnreferredAllowedValues() const {
  std::vector<const AllowedValue*> unreferred;
  for (const std::string& id : allowedValueOrder_) {
    const AllowedValue& value = allowedValues_.at(id);
    if (!value.referred) unreferred.push_back(&value);
  }
  return unreferred;
}

}  // namespace zorvan::bmecat
