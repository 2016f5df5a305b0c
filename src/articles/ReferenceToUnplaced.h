#pragma once
// A reference that found no product at the end of the document may name an
// article that is there but placed in no group of the catalog: the product
// look-up of a reference only sees placed products. Such a reference is
// named in the log instead of being dropped without a word.
#include <string>

#include "articles/ArticleReferences.h"

namespace zorvan::articles {

// When `reference` names the current catalog and its ART_ID_TO is a product
// of the supplier and catalog version (not disabled by a delete), logs that
// the reference of the referring article is not loaded because the article
// it names is in no group (message 442) and returns true; otherwise logs
// nothing and returns false. One indexed look-up, on this path only.
bool ReportReferenceToProductInNoGroup(const ReferenceScope& scope, const ArticleReference& reference,
                                       const std::string& referringPartNumber, db::Connection* connection);

}  // namespace zorvan::articles
