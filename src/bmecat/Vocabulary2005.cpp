#include "bmecat/Vocabulary2005.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>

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

// The table by the length of the 2005 name: one look-up per start tag, which
// compares the name with the one or two rows of its length only (cheaper
// than hashing every name, most of which are in no row).
constexpr std::size_t kLongestName = 40;

struct RowsOfLength {
  std::array<const Vocabulary2005Row*, 3> rows{};
};

const std::array<RowsOfLength, kLongestName + 1>& RowsByLength() {
  static const std::array<RowsOfLength, kLongestName + 1> rows = [] {
    std::array<RowsOfLength, kLongestName + 1> made{};
    for (const Vocabulary2005Row& row : kRows) {
      auto& slots = made.at(row.name2005.size()).rows;
      const auto free = std::find(slots.begin(), slots.end(), nullptr);
      if (free == slots.end()) throw std::logic_error("too many 2005 names of one length in the vocabulary");
      *free = &row;
    }
    return made;
  }();
  return rows;
}

const Vocabulary2005Row* FindRow(std::string_view name) {
  if (name.size() > kLongestName) return nullptr;
  for (const Vocabulary2005Row* row : RowsByLength()[name.size()].rows)
    if (row != nullptr && row->name2005 == name) return row;
  return nullptr;
}

}  // namespace

std::string_view Name12Of(std::string_view parent, std::string_view name, const Attributes& attributes) {
  const Vocabulary2005Row* found = FindRow(name);
  if (found == nullptr) return name;
  const Vocabulary2005Row& row = *found;
  if (!row.parent2005.empty() && row.parent2005 != parent) return name;
  if (row.condition == kGtinOrEan && !TypeIsGtinOrEan(attributes)) return name;
  return row.name12;
}

const Vocabulary2005Row* Vocabulary2005Begin() { return std::begin(kRows); }
const Vocabulary2005Row* Vocabulary2005End() { return std::end(kRows); }

}  // namespace zorvan::bmecat
