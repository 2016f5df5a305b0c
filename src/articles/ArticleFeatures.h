#pragma once
// The writers of an article's feature values, called by the product insert
// and update once the product row exists.
#include <cstdint>
#include <string>

namespace zorvan::db {
class Connection;
}
namespace zorvan::bmecat {
struct RunContext;
}

namespace zorvan::articles {

class ArticleRecord;
class ArticleFeatureGroup;

// Whether the product had feature values that the article replaces.
enum class EarlierFeatureValues { None, Removed };

// Writes the feature values of the article's first block and attaches the
// product to the block's property group. A block whose group is not found
// writes nothing, and a later block has no place in the product: each is
// logged with the article and the group it refers to.
// `storedGroup`: the product's PROPERTYGROUPID as just read (-1 unknown); the
// product is not written again when it is already in the block's group.
void WriteProductFeatures(ArticleRecord& article, db::Connection* connection, EarlierFeatureValues earlier,
                          std::int32_t storedGroup = -1);
// The supplier's property group of the block: by REFERENCE_FEATURE_GROUP_NAME
// first, then by REFERENCE_FEATURE_GROUP_ID (PROPERTYGROUPFEATUREID); -1 when
// neither finds one.
std::int32_t FindPropertyGroup(const ArticleFeatureGroup& group, std::int64_t supplierId,
                               db::Connection* connection);
// Writes the feature values of one block for the article's product, in the
// order of the feature names, each feature's values in document order (one
// row each); the PROPERTYGROUPID of the block's property group, or -1 when
// the supplier has none for it (nothing written). A value of a feature that
// is not a property of the group, or of a repeated FEATURE, is logged as not
// loaded; a refused value is logged (message 158). Failures of the look-ups
// are raised.
std::int32_t InsertProductFeatures(ArticleRecord& article, db::Connection* connection, ArticleFeatureGroup& group);
// Sets PRODUCT.PROPERTYGROUPID of the article's product (message 159 when refused).
void SetProductPropertyGroup(ArticleRecord& article, std::int32_t propertyGroupId, db::Connection* connection);
// Records a value of a property made in this run with listed values as a new
// PROPERTYENUM row, numbered after the property's last one, unless some
// property lists the value already. A failure is logged (message 226).
void RecordListedValue(bmecat::RunContext& context, std::int32_t propertyId, const std::string& value,
                       db::Connection* connection);

}  // namespace zorvan::articles
