#pragma once
// The pending record of the article section: one ARTICLE at a time, filled by
// the article reader, saved by mode at the ARTICLE end tag, then emptied and
// used for the next article.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "articles/ArticleFeatureGroup.h"
#include "articles/ArticlePrices.h"
#include "articles/ArticleReference.h"
#include "base/BoundedText.h"
#include "base/Result.h"
#include "bmecat/Attributes.h"
#include "bmecat/MimeImage.h"
#include "bmecat/PendingObject.h"
#include "bmecat/RunContext.h"

namespace zorvan::db {
class ColumnSizes;
}
namespace zorvan::header {
class CatalogHeader;
}

namespace zorvan::articles {

enum ArticleMode : int { kModeNotSet = 0, kModeNew = 1, kModeUpdate = 2, kModeDelete = 3 };

// The element of an article record, as the log names it.
inline constexpr std::string_view kArticleRecordElement = "ARTICLE";

// The start or the end tag of a block that a sub-record is made for. It
// reaches the record as an event of its own, never as a text, so that no text
// of a document, whatever it says, starts or ends a block.
enum class BlockBoundary { Start, End };

// What an element of an article is to the record.
enum class ArticleElement {
  Other,
  Article,
  ArticleFeatures,
  Feature,
  ArticlePrice,
  ArticlePriceDetails,
  ArticleReference,
  SupplierAid,
  DescriptionShort,
  ManufacturerAid,
  DeliveryTime,
  FeatureText,  // REFERENCE_FEATURE_GROUP_NAME, REFERENCE_FEATURE_GROUP_ID, FNAME, FVALUE
  OrderUnit,
  PriceQuantity,
  QuantityMin,
  QuantityInterval,
  DateTime,
  Date,
  Time,  // TIME of a DATETIME
  PriceText,  // PRICE_AMOUNT, PRICE_CURRENCY, TAX, PRICE_FACTOR, LOWER_BOUND, TERRITORY
  ReferenceText,  // ART_ID_TO, CATALOG_ID, CATALOG_VERSION
  ManufacturerName,
  UserDefinedExtensions,
  MimeType,
  MimeSource,
  UnresolvedReference,  // FT_IDREF, VALUE_IDREF of a 2005 FEATURE that name nothing of the document
};

// The element a name stands for (names are compared exactly); Other for
// every name the record does not look at.
ArticleElement ArticleElementOf(std::string_view name);

// Whether a price update (T_UPDATE_PRICES) takes the element's text: its key,
// the price quantity and the price blocks.
bool TakenByPriceUpdate(ArticleElement element);

// Capacity of imageFileName, a fixed field.
inline constexpr int kImageFileNameCapacity = 259;

// The column widths the record is made with: the ten it takes in this
// order, then the widths of a feature group's id and of the extension.
struct ArticleWidths {
  int partNumber = 0;          // PRODUCT.PARTNUMBER
  int description = 0;         // PRODUCT.PRODUCTDESCRIPTION
  int propertyGroupName = 0;   // PROPERTYGROUP.PROPERTYGROUPNAME
  int mfrPartNumber = 0;       // PRODUCT.MFRPARTNUMBER
  int propertyName = 0;        // PROPERTY.PROPERTYNAME
  int propertyValue = 0;       // PRODUCTPROPVALUE.VALUE
  int unitCode = 0;            // PRODUCT.UNITCODE
  int currencyCode = 0;        // CATALOGPRODUCTPRICE.CURRENCYCODE
  int manufacturerName = 0;    // MANUFACTURER.MANUFACTURERNAME
  int manufacturerId = 0;      // MANUFACTURER.MANUFACTURERID
  int propertyGroupFeatureId = 0;  // PROPERTYGROUP.PROPERTYGROUPFEATUREID
  // PRODUCT.USERDEFINEDEXTENSION (see bmecat::ExtensionCapacity); a record
  // made from widths without it keeps the block whole.
  int userDefinedExtension = BoundedText::kUnlimited;
  // CATALOGPRODUCTPRICE.GROUPBY, which a price's territories go to; 0 when
  // the column was not read, and a territory is then kept whole.
  int territory = 0;

  static ArticleWidths From(db::ColumnSizes& sizes);
};

class ArticleRecord : public bmecat::PendingObject {
 public:
  ArticleRecord(bmecat::RunContext& context, const ArticleWidths& widths);
  // Its fields point at its owners.
  ArticleRecord(const ArticleRecord&) = delete;
  ArticleRecord& operator=(const ArticleRecord&) = delete;

  // Applies one piece of text of one element. E_INVALIDARG when the element
  // name is empty.
  Result SetArticleValue(std::string_view elementName, std::string_view text,
                         const bmecat::AttributeTable& attributes);
  // The same for a name already looked up: `element` is ArticleElementOf(elementName).
  Result SetArticleValue(ArticleElement element, std::string_view elementName, std::string_view text,
                         const bmecat::AttributeTable& attributes);
  // A block starts or ends: ARTICLE_FEATURES, ARTICLE_REFERENCE and
  // ARTICLE_PRICE start and end their sub-records, the end of FEATURE ends one
  // feature; any other element changes nothing. E_OUTOFMEMORY when the
  // block's sub-record cannot be made.
  Result SetBlockBoundary(ArticleElement element, BlockBoundary boundary);
  // Takes the attributes that matter when an element starts (ARTICLE's mode,
  // ARTICLE_PRICE's price_type, DATETIME's type), so that a document without
  // white space between its tags reads as a laid-out one does.
  void TakeStartAttributes(std::string_view elementName, const bmecat::AttributeTable& attributes);
  void TakeStartAttributes(ArticleElement element, const bmecat::AttributeTable& attributes);
  // ARTICLE_PRICE_DETAILS starts or ends.
  void BeginPriceBlock() { priceDetails_.BeginBlock(); }
  void EndPriceBlock() { priceDetails_.EndBlock(); }
  // A price element starts (PRICE_AMOUNT and the other numbers: one without
  // text is an empty number).
  void BeginPriceText(std::string_view elementName) { priceDetails_.BeginPriceText(elementName); }
  // MIME_SOURCE ends: once an image's source is complete, the sources of
  // later image blocks are not appended to it (they would make a file name
  // that names no file).
  void EndMimeSource() { image_.EndSource(imageFileName); }
  // The end of an FVALUE: its text is one more value of the feature being read.
  void EndFeatureValue() {
    if (currentFeatureGroup_) currentFeatureGroup_->EndValue();
  }

  // Names a text that no column takes in the log (none for a delete); one
  // given before the SUPPLIER_AID waits for it (or for the article's end).
  void NoteUnloaded(std::string_view elementName, std::string_view text);
  // The same for the text of an element the article gives a second time
  // (two DESCRIPTION_SHORT in one language), or a price does (two
  // PRICE_AMOUNT): the first is loaded.
  enum class Repeated { InArticle, InPrice };
  void NoteRepeated(std::string_view elementName, std::string_view text, Repeated where);
  void NoteUnloadedBeforeKey();
  // Whether the document is a price update, whose articles load their prices only.
  bool LoadsOnlyPrices() const;

  // Hands the article by its mode to the insert, update or delete.
  Result Save(db::Connection* catalog, db::Connection* common) override;
  // Empties the record after an article; the widths stay.
  void Clear();

  // The run's objects and the registered header (nullptr before HEADER).
  bmecat::RunContext& context() { return context_; }
  UploadLog& log() { return context_.log; }
  const header::CatalogHeader* catalogHeader() const;

  std::int32_t productId = 0;
  BoundedText partNumber;
  BoundedText description;
  BoundedText manufacturerPartNumber;
  std::int32_t deliveryTime = 0;
  BoundedText orderUnit;
  std::int32_t priceQuantity = 0;
  double quantityMin = 0.0;
  double quantityInterval = 0.0;
  BoundedText manufacturerName;
  BoundedText manufacturerId;
  // The USER_DEFINED_EXTENSIONS block's content as XML text.
  BoundedText userDefinedExtension;
  BoundedText imageFileName{kImageFileNameCapacity};
  bool mimeIsImage = false;
  int mode = kModeNotSet;

  const ArticleWidths& widths() const { return widths_; }
  int dateSelector() const { return priceDetails_.dateSelector(); }
  CBMECatArticlePriceDetails& priceDetails() { return priceDetails_; }
  std::vector<std::unique_ptr<ArticleReference>>& references() { return references_; }
  ArticleReference* currentReference() { return currentReference_; }
  std::vector<std::unique_ptr<ArticleFeatureGroup>>& featureGroups() { return featureGroups_; }
  ArticleFeatureGroup* currentFeatureGroup() { return currentFeatureGroup_; }

 private:
  void TakeMode(const bmecat::AttributeTable& attributes);
  Result StartFeatureGroup();
  void EndFeatureGroup();
  Result StartReference();
  void EndReference();
  // ARTICLE_REFERENCE's type and quantity, which no column takes.
  void TakeReferenceAttributes(const bmecat::AttributeTable& attributes);
  void NoteReferenceAttributes();
  Result StartPrice();
  // The article as the log names it: its SUPPLIER_AID as given.
  std::string Name() const;
  // Refuses the article when its SUPPLIER_AID is longer than its column: cut,
  // it would be the key of another article. True when it was refused.
  bool RefuseOverlongKey();

  // Name the article in the lines that follow a cut warning: one for every
  // text, one for the unit made from a cut ORDER_UNIT.
  // Writes the line that names a value not loaded, and counts it.
  void WriteUnloaded(std::string_view elementName, std::string_view text);
  void WriteRepeated(std::string_view elementName, std::string_view text, Repeated where);

  FieldOwner textOwner_;
  FieldOwner unitOwner_;
  bmecat::RunContext& context_;
  ArticleWidths widths_;
  CBMECatArticlePriceDetails priceDetails_;
  std::vector<std::unique_ptr<ArticleReference>> references_;
  // The reference being read; it stays current after its end until the next
  // one starts or the article ends (it is then owned by references_).
  ArticleReference* currentReference_ = nullptr;
  std::unique_ptr<ArticleReference> openReference_;
  std::vector<std::unique_ptr<ArticleFeatureGroup>> featureGroups_;
  // The feature block being read, likewise.
  ArticleFeatureGroup* currentFeatureGroup_ = nullptr;
  std::unique_ptr<ArticleFeatureGroup> openFeatureGroup_;
  bmecat::FirstImage image_;
  // Element and text of the values no column takes given before the SUPPLIER_AID.
  struct UnloadedText {
    std::string element, text;
    bool repeated = false;
    Repeated where = Repeated::InArticle;
  };
  std::vector<UnloadedText> unloadedBeforeKey_;
  // The open reference's type and quantity: the name they are counted by, the value.
  std::vector<std::pair<std::string_view, std::string>> referenceAttributes_;
};

}  // namespace zorvan::articles
