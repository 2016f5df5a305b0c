/*
 * Holds the writer's name translation, its escaping of element text and the step that hands its
 * buffer to the file.
 */
#include "CatalogWriter.h"

#include <stdexcept>
#include <utility>

namespace bench {

// Compares whole names, so ART_ID never catches ART_ID_TO and the order of the table does not
// matter.
std::string_view Name2005(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"ARTICLE", "PRODUCT"},
      {"SUPPLIER_AID", "SUPPLIER_PID"},
      {"ARTICLE_DETAILS", "PRODUCT_DETAILS"},
      {"MANUFACTURER_AID", "MANUFACTURER_PID"},
      {"ARTICLE_FEATURES", "PRODUCT_FEATURES"},
      {"ARTICLE_ORDER_DETAILS", "PRODUCT_ORDER_DETAILS"},
      {"ARTICLE_PRICE_DETAILS", "PRODUCT_PRICE_DETAILS"},
      {"ARTICLE_PRICE", "PRODUCT_PRICE"},
      {"ARTICLE_REFERENCE", "PRODUCT_REFERENCE"},
      {"ART_ID_TO", "PROD_ID_TO"},
      {"ARTICLE_TO_CATALOGGROUP_MAP", "PRODUCT_TO_CATALOGGROUP_MAP"},
      {"ART_ID", "PROD_ID"},
  };
  for (const auto& [from, to] : kNames)
    if (from == name) return to;
  return name;
}

void Writer::Flush() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
    throw std::runtime_error("cannot write the document");
  buffer_.clear();
}

// Quotes pass unchanged, which suits element text but not attribute values.
void Writer::Escaped(std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': buffer_ += "&amp;"; break;
      case '<': buffer_ += "&lt;"; break;
      case '>': buffer_ += "&gt;"; break;
      default: buffer_ += c;
    }
  }
}

}  // namespace bench
