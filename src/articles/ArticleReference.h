#pragma once
// One ARTICLE_REFERENCE of an article: the referenced article's supplier id
// and, for another catalog, that catalog's id and version.
#include <string>
#include <string_view>

#include "base/BoundedText.h"

namespace zorvan {
class UploadLog;
}

namespace zorvan::articles {

// Capacity of each of the three texts.
inline constexpr int kReferenceTextCapacity = 99;

class ArticleReference {
 public:
  ArticleReference();
  // ART_ID_TO as a key of the width of PRODUCT.PARTNUMBER: longer, it is
  // refused (artIdToOverlong), never cut into the key of another article.
  explicit ArticleReference(int artIdToWidth);

  // The record the texts belong to, for the line after a cut warning.
  void SetOwner(const FieldOwner* owner) {
    catalogId_.SetOwner(owner);
    catalogVersion_.SetOwner(owner);
  }
  bool artIdToOverlong() const { return artIdTo_.overlong(); }
  std::string artIdToGiven() const { return artIdTo_.given(); }

  // Text of ART_ID_TO, CATALOG_ID or CATALOG_VERSION: replaces the field.
  void SetText(std::string_view elementName, std::string_view text, UploadLog& log);

  const std::string& artIdTo() const { return artIdTo_.str(); }
  const std::string& catalogId() const { return catalogId_.str(); }
  const std::string& catalogVersion() const { return catalogVersion_.str(); }

 private:
  BoundedText artIdTo_;
  BoundedText catalogId_;
  BoundedText catalogVersion_;
};

}  // namespace zorvan::articles
