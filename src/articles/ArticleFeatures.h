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

// Writes the feature values of one block for the article's product, in the
// order of the feature names; the PROPERTYGROUPID of the block's property
// group, or -1 when the supplier has no group of that name (nothing written).
// A feature whose name is not a property of the group is skipped; a refused
// value is logged (message 158). Failures of the look-ups are raised.
std::int32_t InsertProductFeatures(ArticleRecord& article, db::Connection* connection, ArticleFeatureGroup& group);
// Sets PRODUCT.PROPERTYGROUPID of the article's product (message 159 when refused).
void SetProductPropertyGroup(ArticleRecord& article, std::int32_t propertyGroupId, db::Connection* connection);
// Records a value of a property made in this run with listed values as a new
// PROPERTYENUM row, numbered after the property's last one, unless some
// property lists the value already. A failure is logged (message 226).
void RecordListedValue(bmecat::RunContext& context, std::int32_t propertyId, const std::string& value,
                       db::Connection* connection);

}  // namespace zorvan::articles
