#pragma once
// The CLASSIFICATION_SYSTEM of a BMEcat 2005 document, read as 1.2's
// FEATURE_SYSTEM: every CLASSIFICATION_GROUP reaches the feature system
// reader as a FEATURE_GROUP (CLASSIFICATION_GROUP_ID and _NAME as
// FEATURE_GROUP_ID and _NAME), and every CLASSIFICATION_GROUP_FEATURE_TEMPLATE
// of it as a FEATURE_TEMPLATE with the FT_NAME of the system's template its
// FT_IDREF names and the group's FT_ORDER, else the template's. A template
// that lists its values (FT_VALUES, FT_ALLOWED_VALUES) in the group or in the
// system is a listed one; any other is a free-entry template, as 1.2 marks
// with type="free_entry". A group's FT_IDREF that names no template of the
// system is passed on as it is, for the reader to name in the log.
//
// The templates (FT_ID to name) and the system's ALLOWED_VALUES
// (ALLOWED_VALUE_ID to its name) are kept for the document's products, whose
// FEATUREs name them by FT_IDREF and VALUE_IDREF.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bmecat/Attributes.h"
#include "bmecat/DocumentEvents.h"

namespace zorvan::bmecat {

class ClassificationSystem2005 {
 public:
  explicit ClassificationSystem2005(DocumentEvents& target) : target_(target) {}

  // The events inside one CLASSIFICATION_SYSTEM (not its own start and end
  // tags): `names` are the open elements from the system down to the
  // element (at least the system and the element). The start tag's
  // attributes (but a text's lang) are held as texts of the name
  // "path@attribute" and handed on with the texts of their place.
  Result StartElement(const std::vector<std::string>& names, const Attributes& attributes);
  Result EndElement(std::string_view name);
  Result Characters(const std::vector<std::string>& names, std::string_view text);
  // The end of the system: the texts of templates no group refers to are
  // passed on for the reader to name.
  Result End();

  // The FT_NAME of the template of FT_ID `id`, or nullptr.
  const std::string* TemplateName(const std::string& id) const;
  // The ALLOWED_VALUE_NAME of the allowed value `id`, or nullptr; the value
  // counts as referred to.
  const std::string* TakeAllowedValueName(const std::string& id);
  // The allowed values no feature has referred to so far, in document order.
  struct AllowedValue {
    std::string id, name;
    bool referred = false;
  };
  std::vector<const AllowedValue*> UnreferredAllowedValues() const;

 private:
  // A text no column takes, by its path below its template, group or value.
  using OtherText = std::pair<std::string, std::string>;
  struct Template {
    std::string id;
    std::string name;
    std::string order;
    bool listed = false;
    bool referred = false;  // a group refers to it
    // Its unit, descriptions, data type, values...: named with the group
    // that refers to it, as 1.2's template inside its group is.
    std::vector<OtherText> others;
    void Clear() { *this = Template{}; }
  };

  // Where in the system the events are.
  enum class Place { Elsewhere, SystemTemplate, AllowedValue, Group, GroupTemplate };

  Result Enter(const std::vector<std::string>& names);
  void HoldAttributes(const std::vector<std::string>& names, const Attributes& attributes);
  // The path of the innermost of `names` below the place's own element.
  std::string HeldPath(const std::vector<std::string>& names) const;
  Result EmitText(std::string_view element, std::string_view text);
  Result EmitTexts(const std::vector<OtherText>& texts);
  Result EmitHeld();
  Result EmitGroupTemplate();
  // Appends a text to the last of `texts` while its element is open.
  void Hold(std::vector<OtherText>& texts, const std::vector<std::string>& names, std::string_view text);

  DocumentEvents& target_;
  Place place_ = Place::Elsewhere;
  Template reading_;                // the system's template or the group's reference being read
  std::size_t placeDepth_ = 0;      // of the element that began the place
  bool textOpen_ = false;           // the last held text's element is still open
  std::vector<std::string> templateOrder_;  // ids in the order defined
  std::vector<OtherText> held_;     // a group's, a value's or the system's texts, until their element ends
  std::string allowedValueId_;
  std::string allowedValueName_;
  std::unordered_map<std::string, Template> templates_;
  std::unordered_map<std::string, AllowedValue> allowedValues_;
  std::vector<std::string> allowedValueOrder_;  // ids in the order defined
  Attributes noAttributes_;
  Attributes freeEntry_;
};

}  // namespace zorvan::bmecat
