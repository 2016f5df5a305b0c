#include "articles/ArticleFeatures.h"

namespace zorvan::articles {

// Feature values are not written yet: no block finds its property group.
std::int32_t InsertProductFeatures(ArticleRecord&, db::Connection*, ArticleFeatureGroup&) { return -1; }

void SetProductPropertyGroup(ArticleRecord&, std::int32_t, db::Connection*) {}

}  // namespace zorvan::articles
