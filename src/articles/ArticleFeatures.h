#pragma once
// The writers of an article's feature values, called by the product insert
// and update once the product row exists.
#include <cstdint>

namespace zorvan::db {
class Connection;
}

namespace zorvan::articles {

class ArticleRecord;
class ArticleFeatureGroup;

// Writes the feature values of one block for the article's product; the
// PROPERTYGROUPID of the block's property group, or -1 when it is not found.
std::int32_t InsertProductFeatures(ArticleRecord& article, db::Connection* connection, ArticleFeatureGroup& group);
// Sets PRODUCT.PROPERTYGROUPID of the article's product.
void SetProductPropertyGroup(ArticleRecord& article, std::int32_t propertyGroupId, db::Connection* connection);

}  // namespace zorvan::articles
