/*
 * Supplies the two factories through which article sections get their reader and their records.
 */
#include "articles/Section.h"

#include "articles/ArticleRecord.h"
#include "articles/ArticleSectionReader.h"

namespace zorvan::articles {

std::unique_ptr<bmecat::SectionReader> MakeReader(bmecat::RunContext& context) {
  return std::make_unique<ArticleSectionReader>(context);
}

bmecat::CatalogStore::Factory MakeFactory(bmecat::RunContext& context) {
  // The lambda holds the context by reference, so the context must outlive the returned factory.
  return [&context](db::ColumnSizes& sizes) -> std::unique_ptr<bmecat::PendingObject> {
    return std::make_unique<ArticleRecord>(context, ArticleWidths::From(sizes));
  };
}

}  // namespace zorvan::articles
