#pragma once
// The pending record of the article-to-catalog-group map: one
// ARTICLE_TO_CATALOGGROUP_MAP element at a time, saved at its end tag as a
// placement of a product in a catalog node (PRODUCTSBYCATEGORY).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/BoundedText.h"
#include "base/Result.h"
#include "bmecat/Attributes.h"
#include "bmecat/PendingObject.h"
#include "bmecat/RunContext.h"

namespace zorvan::db {
class ColumnSizes;
}

namespace zorvan::groupmap {

enum MapMode : int { kMapModeNotSet = -1, kMapModeNew = 1, kMapModeUpdate = 2, kMapModeDelete = 3 };

class GroupMapRecord : public bmecat::PendingObject {
 public:
  // The widths of PRODUCT.PARTNUMBER and CATALOGNODE.GROUPID.
  GroupMapRecord(bmecat::RunContext& context, int partNumberWidth, int groupIdWidth);
  static std::unique_ptr<GroupMapRecord> Make(bmecat::RunContext& context, db::ColumnSizes& sizes);

  // Stores one piece of an element's text; E_INVALIDARG without an element name.
  Result SetValue(std::string_view elementName, std::string_view text, const bmecat::AttributeTable& attributes);
  // Takes the mode from the attributes of ARTICLE_TO_CATALOGGROUP_MAP: none
  // at all gives "not set", another or no mode value keeps the mode.
  void TakeMode(const bmecat::AttributeTable& attributes);
  // Empties artId, catalogGroupId and order; the mode stays.
  void Reset();

  // Places (mode new or not set) or removes (delete) the product in the node.
  Result Save(db::Connection* catalog, db::Connection* common) override;

  // The writer's steps, each on the catalog connection.
  std::int32_t FindMappedProduct(db::Connection* connection);  // -1: none
  std::int32_t FindCategory(db::Connection* connection);       // -1: none
  bool MappingExists(std::int32_t productId, std::int32_t categoryId, db::Connection* connection);
  // The insert and the delete; false when the database refused them (logged).
  bool InsertMapping(std::int32_t productId, std::int32_t categoryId, std::int32_t order, db::Connection* connection);
  bool DeleteMapping(std::int32_t productId, std::int32_t categoryId, db::Connection* connection);

  BoundedText artId;
  BoundedText catalogGroupId;
  int mode = kMapModeNotSet;
  std::int32_t order = 0;
  // The text of ARTICLE_TO_CATALOGGROUP_MAP_ORDER as given; empty without one.
  std::string orderText;

 private:
  // Refuses the placement when ART_ID or CATALOG_GROUP_ID is longer than its
  // column: cut, it would name another article or group. True when refused.
  bool RefuseOverlongKeys();
  // A placement given again keeps its stored sequence: an order given with
  // it that differs is named, not dropped in silence.
  void ReportOrderNotLoaded(std::int32_t productId, std::int32_t categoryId, db::Connection* connection);

  bmecat::RunContext& context_;
};

}  // namespace zorvan::groupmap
