#pragma once
// The attributes of a start tag that no reader takes: an article's
// SPECIAL_TREATMENT_CLASS type, the header's DATETIME type, a supplier's
// ADDRESS type. Each is named as the values no column takes are
// (UnloadedValues), counted by the name "ELEMENT@attribute", so that the
// first of each is a warning and the rest detail information.
#include <optional>
#include <string>
#include <string_view>

#include "bmecat/Attributes.h"
#include "bmecat/UnloadedValues.h"

namespace zorvan::bmecat {

// The name an attribute's value is counted and named by: "ELEMENT@attribute".
std::string AttributeValueName(std::string_view element, std::string_view attribute);

// The parts of such a name; none for an element's own name.
struct AttributeParts {
  std::string_view element, attribute;
};
std::optional<AttributeParts> SplitAttributeValueName(std::string_view name);

// Whether the reader of records of `kind` reads `element` by the attribute
// (an article's mode, a price's price_type, a 2005 text's lang, a group's
// type) or names it itself (the type and quantity of an ARTICLE_REFERENCE).
bool ReadsAttribute(UnloadedRecord kind, std::string_view element, std::string_view attribute,
                    std::string_view value);

// Calls note(name, value) for each attribute of the start tag of `element`
// that the reader does not read, by its AttributeValueName.
template <typename Note>
void ForEachUnreadAttribute(UnloadedRecord kind, std::string_view element, const Attributes& attributes,
                            Note&& note) {
  for (const auto& [attribute, value] : attributes.Items())
    if (!value.empty() && !ReadsAttribute(kind, element, attribute, value))
      note(AttributeValueName(element, attribute), value);
}

}  // namespace zorvan::bmecat
