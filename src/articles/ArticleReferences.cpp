#include "articles/ArticleReferences.h"

namespace zorvan::articles {

// References are not written yet.
void InsertAlternativeProduct(ArticleRecord&, const ArticleReference&, std::int32_t, db::Connection*, bool) {}

}  // namespace zorvan::articles
