#pragma once
// The writer of an article's references, called by the product insert and
// update for each reference once the product row exists.
#include <cstdint>

namespace zorvan::db {
class Connection;
}

namespace zorvan::articles {

class ArticleRecord;
class ArticleReference;

// Writes the ALTERNATIVEPRODUCTS row of one reference of the referring
// product; mayDefer: the reference may wait for the end of the document.
void InsertAlternativeProduct(ArticleRecord& article, const ArticleReference& reference, std::int32_t productId,
                              db::Connection* connection, bool mayDefer);

}  // namespace zorvan::articles
