#pragma once
// The writer of an article's references, called by the product insert and
// update once the product row exists, and again at the end of the document
// for the references that had to wait.
#include <cstdint>
#include <string>
#include <vector>

namespace zorvan {
class UploadLog;
}
namespace zorvan::db {
class Connection;
}
namespace zorvan::bmecat {
struct RunValues;
}

namespace zorvan::articles {

class ArticleRecord;
class ArticleReference;

// What the reference writer needs of the run: the current catalog as the
// header registered it, the log, and the table of deferred references.
struct ReferenceScope {
  std::string catalogName;
  std::string catalogVersion;
  std::int32_t catalogDbId = 0;
  std::int32_t businessPartnerId = 0;
  UploadLog* log = nullptr;
  bmecat::RunValues* values = nullptr;
};

ReferenceScope ScopeOf(ArticleRecord& article);

// Writes the ALTERNATIVEPRODUCTS rows of every reference of the article for
// its product (the record's productId), in document order. A referenced
// product found twice gives one row; a reference that finds the article's own
// product is not stored (a warning names the article); a reference whose
// CATALOG_ID and CATALOG_VERSION match no catalog is not stored (a warning
// names both articles). A referenced product that is not placed in the target
// catalog yet waits for the end of the document, every such reference of the
// article (the same texts twice wait once). A refused row is logged (message
// 160).
void WriteArticleReferences(ArticleRecord& article, db::Connection* connection);

// Writes one reference of the referring product, without waiting; what the
// end of the document does with each reference that waited. A reference that
// still finds no product is logged with both articles' ids. `written` holds
// the products the referring product refers to already (the references of
// its article written before); a found product is added to it.
void WriteWaitingReference(const ReferenceScope& scope, const std::string& referringPartNumber,
                           const ArticleReference& reference, std::int32_t productId, db::Connection* connection,
                           std::vector<std::int32_t>& written);

// The PRODUCTID of the referenced article among the current supplier's
// products of the current catalog version placed in a node of catalog
// `catalogDbId`, or -1 (also when the look-up fails: message 161).
std::int32_t GetalternativeProductIDfromDB(const ReferenceScope& scope, const ArticleReference& reference,
                                           std::int32_t catalogDbId, db::Connection* connection);

}  // namespace zorvan::articles
