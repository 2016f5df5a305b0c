#include "bmecat/UnloadedAttributes.h"

namespace zorvan::bmecat {

std::string AttributeValueName(std::string_view element, std::string_view attribute) {
  std::string name;
  name.reserve(element.size() + 1 + attribute.size());
  name.append(element).append(1, '@').append(attribute);
  return name;
}

std::optional<AttributeParts> SplitAttributeValueName(std::string_view name) {
  // No XML name holds an '@'.
  const std::size_t at = name.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  return AttributeParts{name.substr(0, at), name.substr(at + 1)};
}

bool ReadsAttribute(UnloadedRecord kind, std::string_view element, std::string_view attribute,
                    std::string_view value) {
  // A 2005 text's language chooses the one text taken; those in other
  // languages are named as such.
  if (attribute == "lang") return true;
  switch (kind) {
    case UnloadedRecord::Article:
      if (element == "ARTICLE") return attribute == "mode";
      if (element == "ARTICLE_PRICE") return attribute == "price_type";
      if (element == "ARTICLE_REFERENCE") return attribute == "type" || attribute == "quantity";
      // The two dates a price takes; a date of another type is named with its type.
      if (element == "DATETIME")
        return attribute == "type" && (value == "valid_start_date" || value == "valid_end_date");
      // A 2005 INTERNATIONAL_PID of type gtin or ean reaches the reader as EAN.
      return element == "EAN" && attribute == "type";
    case UnloadedRecord::Header:
      // A 2005 LANGUAGE marked default is the catalog's language.
      if (element == "LANGUAGE") return attribute == "default";
      // The supplier's identifier of these types names the supplier.
      return element == "SUPPLIER_ID" && attribute == "type" && (value == "duns" || value == "buyer");
    case UnloadedRecord::Group: return element == "CATALOG_STRUCTURE" && attribute == "type";
    case UnloadedRecord::FeatureGroup:
    case UnloadedRecord::FeatureSystem: return element == "FEATURE_TEMPLATE" && attribute == "type";
    case UnloadedRecord::GroupSystem: return false;
  }
  return false;
}

}  // namespace zorvan::bmecat
