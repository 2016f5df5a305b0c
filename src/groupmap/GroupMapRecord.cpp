/*
 * Gathers one article-to-group mapping: SetValue sorts each text by element name into the ids, the
 * order or the mode, and Reset empties the record for the next mapping. The two ids are bounded by
 * the widths of the columns that Make looks up. The mode outlives a reset.
 */
#include "groupmap/GroupMapRecord.h"

#include <strings.h>

#include "articles/ArticleNumbers.h"
#include "db/ColumnSizes.h"

namespace zorvan::groupmap {

GroupMapRecord::GroupMapRecord(bmecat::RunContext& context, int partNumberWidth, int groupIdWidth)
    : artId(partNumberWidth, Overflow::Refuse), catalogGroupId(groupIdWidth, Overflow::Refuse), context_(context) {}

std::unique_ptr<GroupMapRecord> GroupMapRecord::Make(bmecat::RunContext& context, db::ColumnSizes& sizes) {
  return std::make_unique<GroupMapRecord>(context, sizes.ColumnWidth("PRODUCT.PARTNUMBER"),
                                          sizes.ColumnWidth("CATALOGNODE.GROUPID"));
}

void GroupMapRecord::TakeMode(const bmecat::AttributeTable& attributes) {
  // An empty attribute table clears the mode, whereas attributes without a mode, or with an
  // unknown one, leave the earlier mode standing. Values match in any letter case, so "NEW" is
  // read as new.
  if (attributes.empty()) {
    mode = kMapModeNotSet;
    return;
  }
  const auto found = attributes.find("mode");
  if (found == attributes.end()) return;
  const char* value = found->second.c_str();
  if (strcasecmp(value, "new") == 0) mode = kMapModeNew;
  else if (strcasecmp(value, "update") == 0) mode = kMapModeUpdate;
  else if (strcasecmp(value, "delete") == 0) mode = kMapModeDelete;
}

Result GroupMapRecord::SetValue(std::string_view elementName, std::string_view text,
                                const bmecat::AttributeTable& attributes) {
  if (elementName.empty()) return E_INVALIDARG;
  if (elementName == "ART_ID") {
    artId.Append(text, context_.log, elementName);
  } else if (elementName == "CATALOG_GROUP_ID") {
    catalogGroupId.Append(text, context_.log, elementName);
  } else if (elementName == "ARTICLE_TO_CATALOGGROUP_MAP_ORDER") {
    order = articles::DecimalInteger(text);
    // Kept as written, beside the number that DecimalInteger makes of it.
    orderText.append(text);
  } else if (elementName == "ARTICLE_TO_CATALOGGROUP_MAP") {
    TakeMode(attributes);
  }
  return S_OK;
}

void GroupMapRecord::Reset() {
  artId.Clear();
  catalogGroupId.Clear();
  order = 0;
  orderText.clear();
}

}  // namespace zorvan::groupmap
