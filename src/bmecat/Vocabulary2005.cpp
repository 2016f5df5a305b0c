/*
 * Turns a 2005 element name into its 1.2 name through one constant table, indexed by name at the
 * first look-up. Name12Of finds the row by name and then tests the parent and the attribute
 * condition; a miss at any step hands back the name it was given.
 */
#include "bmecat/Vocabulary2005.h"

#include <unordered_map>

#include "base/EqualsIgnoringCase.h"

namespace zorvan::bmecat {
namespace {

// A row's condition on the element's `type` attribute.
constexpr std::string_view kGtinOrEan = "type=gtin|ean";

// A 2005 name can have one row only: the index keeps the first and drops later ones. Parents are
// 2005 names too, so PROD_ID_TO asks for PRODUCT_REFERENCE, not ARTICLE_REFERENCE.
constexpr Vocabulary2005Row kRows[] = {
    // The products and their parts.
    {"PRODUCT", "", "", "ARTICLE"},
    {"SUPPLIER_PID", "PRODUCT", "", "SUPPLIER_AID"},
    {"PRODUCT_DETAILS", "PRODUCT", "", "ARTICLE_DETAILS"},
    {"INTERNATIONAL_PID", "PRODUCT_DETAILS", kGtinOrEan, "EAN"},
    {"MANUFACTURER_PID", "PRODUCT_DETAILS", "", "MANUFACTURER_AID"},
    {"PRODUCT_FEATURES", "PRODUCT", "", "ARTICLE_FEATURES"},
    {"PRODUCT_ORDER_DETAILS", "PRODUCT", "", "ARTICLE_ORDER_DETAILS"},
    {"PRODUCT_PRICE_DETAILS", "PRODUCT", "", "ARTICLE_PRICE_DETAILS"},
    {"PRODUCT_PRICE", "PRODUCT_PRICE_DETAILS", "", "ARTICLE_PRICE"},
    {"PRODUCT_REFERENCE", "PRODUCT", "", "ARTICLE_REFERENCE"},
    {"PROD_ID_TO", "PRODUCT_REFERENCE", "", "ART_ID_TO"},
    // The placements of products in catalog groups.
    {"PRODUCT_TO_CATALOGGROUP_MAP", "", "", "ARTICLE_TO_CATALOGGROUP_MAP"},
    {"PROD_ID", "PRODUCT_TO_CATALOGGROUP_MAP", "", "ART_ID"},
    {"PRODUCT_TO_CATALOGGROUP_MAP_ORDER", "PRODUCT_TO_CATALOGGROUP_MAP", "", "ARTICLE_TO_CATALOGGROUP_MAP_ORDER"},
};

bool TypeIsGtinOrEan(const Attributes& attributes) {
  const std::string* type = attributes.Find("type");
  return type != nullptr && (EqualsIgnoringCase(*type, "gtin") || EqualsIgnoringCase(*type, "ean"));
}

// The table by 2005 name: one look-up per start tag.
const std::unordered_map<std::string_view, const Vocabulary2005Row*>& RowsByName() {
  static const std::unordered_map<std::string_view, const Vocabulary2005Row*> rows = [] {
    std::unordered_map<std::string_view, const Vocabulary2005Row*> made;
    // Keys and pointers refer into kRows, which lives as long as the program.
    for (const Vocabulary2005Row& row : kRows) made.emplace(row.name2005, &row);
    return made;
  }();
  return rows;
}

}  // namespace

std::string_view Name12Of(std::string_view parent, std::string_view name, const Attributes& attributes) {
  const auto& rows = RowsByName();
  const auto found = rows.find(name);
  if (found == rows.end()) return name;
  const Vocabulary2005Row& row = *found->second;
  if (!row.parent2005.empty() && row.parent2005 != parent) return name;
  // Under PRODUCT_DETAILS, INTERNATIONAL_PID with type "GTIN" becomes EAN; with another type or
  // none it keeps its name. A new condition text needs a test here, or its row applies
  // unconditionally.
  if (row.condition == kGtinOrEan && !TypeIsGtinOrEan(attributes)) return name;
  return row.name12;
}

const Vocabulary2005Row* Vocabulary2005Begin() { return std::begin(kRows); }
const Vocabulary2005Row* Vocabulary2005End() { return std::end(kRows); }

}  // namespace zorvan::bmecat
