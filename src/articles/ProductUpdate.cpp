#include "articles/ArticleRecord.h"
#include "articles/ProductWriters.h"

namespace zorvan::articles {

// Updating products is not built yet: the article is counted as skipped.
Result UpdateProduct(ArticleRecord& article, db::Connection*) {
  ++article.context().values.counters.articlesSkipped;
  return S_OK;
}

}  // namespace zorvan::articles
