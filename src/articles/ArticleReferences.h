#pragma once
// The writer of an article's references, called by the product insert and
// update for each reference once the product row exists, and again at the
// end of the document for the references that had to wait.
#include <cstdint>
#include <string>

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

// Writes the ALTERNATIVEPRODUCTS row of one reference of the referring
// product. A referenced product that is not placed in the target catalog yet
// is kept for the end of the document when mayDefer is set (one reference per
// referring product, the later replacing the earlier); without it, or when no
// catalog matches the reference's CATALOG_ID and CATALOG_VERSION, nothing is
// written. A refused row is logged (message 160).
void InsertAlternativeProduct(ArticleRecord& article, const ArticleReference& reference, std::int32_t productId,
                              db::Connection* connection, bool mayDefer);
void InsertAlternativeProduct(const ReferenceScope& scope, const ArticleReference& reference, std::int32_t productId,
                              db::Connection* connection, bool mayDefer);

// The PRODUCTID of the referenced article among the current supplier's
// products of the current catalog version placed in a node of catalog
// `catalogDbId`, or -1 (also when the look-up fails: message 161).
std::int32_t GetalternativeProductIDfromDB(const ReferenceScope& scope, const ArticleReference& reference,
                                           std::int32_t catalogDbId, db::Connection* connection);

}  // namespace zorvan::articles
