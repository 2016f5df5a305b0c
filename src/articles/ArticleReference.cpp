/*
 * Sets up the three bounded texts of a reference and routes each element's text to its field; the
 * constructor used decides how an overlong ART_ID_TO is treated.
 */
#include "articles/ArticleReference.h"

namespace zorvan::articles {

ArticleReference::ArticleReference()
    : artIdTo_(kReferenceTextCapacity), catalogId_(kReferenceTextCapacity), catalogVersion_(kReferenceTextCapacity) {}

ArticleReference::ArticleReference(int artIdToWidth)
    : artIdTo_(artIdToWidth, Overflow::Refuse),
      catalogId_(kReferenceTextCapacity),
      catalogVersion_(kReferenceTextCapacity) {}

// Names match exactly, case included; any other name changes no field and logs nothing.
void ArticleReference::SetText(std::string_view elementName, std::string_view text, UploadLog& log) {
  if (elementName == "ART_ID_TO") {
    artIdTo_.Assign(text, log, elementName);
  } else if (elementName == "CATALOG_ID") {
    catalogId_.Assign(text, log, elementName);
  } else if (elementName == "CATALOG_VERSION") {
    catalogVersion_.Assign(text, log, elementName);
  }
}

}  // namespace zorvan::articles
