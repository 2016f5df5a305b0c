#include "articles/ArticleRecord.h"
#include "articles/ProductWriters.h"

namespace zorvan::articles {

// Deleting products is not built yet: the article is counted as skipped.
Result DeleteProduct(ArticleRecord& article, db::Connection*) {
  ++article.context().values.counters.articlesSkipped;
  return S_OK;
}

}  // namespace zorvan::articles
