#include "articles/ArticleRecord.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <strings.h>

#include "articles/ArticleQuantities.h"
#include "articles/ProductWriters.h"
#include "bmecat/ExtensionBlock.h"
#include "db/ColumnSizes.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

constexpr int kArticleBeforeHeaderMessage = 335;  // part number
constexpr int kLaterImageMessage = 427;           // part number, image stored, image not stored
constexpr int kArticleKeyTooLong = 451;          // article, element, text, width
constexpr int kReferenceKeyTooLong = 452;        // article, element, text, width
constexpr int kArticleTextStored = 455;          // article, element, stored text
constexpr int kArticleTextCut = 661;  // article, element, characters, bytes, end, text cut off
constexpr int kUnitMadeFromCutText = 458;        // article, element, stored text
constexpr int kTemplateNotFound = 741;           // article, FT_IDREF
constexpr int kValueNotFound = 742;              // article, VALUE_IDREF, feature name

}  // namespace

// Whether `name` is `literal`: with the length known at compile time the
// comparison is made inline, in a few word compares.
namespace {
template <std::size_t N>
bool Is(std::string_view name, const char (&literal)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}
}  // namespace

// Asked at every start and end tag of an article. The length picks the one
// to three candidates, and each comparison with a literal of that length is
// made inline instead of through a table of names.
ArticleElement ArticleElementOf(std::string_view name) {
  using E = ArticleElement;
  switch (name.size()) {
    case 3: return Is(name, "TAX") ? E::PriceText : E::Other;
    case 4:
      if (Is(name, "DATE")) return E::Date;
      if (Is(name, "TIME")) return E::Time;
      return E::Other;
    case 5: return Is(name, "FNAME") ? E::FeatureText : E::Other;
    case 6: return Is(name, "FVALUE") ? E::FeatureText : E::Other;
    case 7:
      if (Is(name, "ARTICLE")) return E::Article;
      if (Is(name, "FEATURE")) return E::Feature;
      return E::Other;
    case 8:
      if (Is(name, "DATETIME")) return E::DateTime;
      if (Is(name, "FT_IDREF")) return E::UnresolvedReference;
      return E::Other;
    case 9:
      if (Is(name, "TERRITORY")) return E::PriceText;
      if (Is(name, "ART_ID_TO")) return E::ReferenceText;
      if (Is(name, "MIME_TYPE")) return E::MimeType;
      return E::Other;
    case 10:
      if (Is(name, "ORDER_UNIT")) return E::OrderUnit;
      if (Is(name, "CATALOG_ID")) return E::ReferenceText;
      return E::Other;
    case 11:
      if (Is(name, "LOWER_BOUND")) return E::PriceText;
      if (Is(name, "MIME_SOURCE")) return E::MimeSource;
      if (Is(name, "VALUE_IDREF")) return E::UnresolvedReference;
      return E::Other;
    case 12:
      if (Is(name, "SUPPLIER_AID")) return E::SupplierAid;
      if (Is(name, "QUANTITY_MIN")) return E::QuantityMin;
      if (Is(name, "PRICE_AMOUNT") || Is(name, "PRICE_FACTOR")) return E::PriceText;
      return E::Other;
    case 13:
      if (Is(name, "ARTICLE_PRICE")) return E::ArticlePrice;
      if (Is(name, "DELIVERY_TIME")) return E::DeliveryTime;
      return E::Other;
    case 14:
      if (Is(name, "PRICE_QUANTITY")) return E::PriceQuantity;
      if (Is(name, "PRICE_CURRENCY")) return E::PriceText;
      return E::Other;
    case 15: return Is(name, "CATALOG_VERSION") ? E::ReferenceText : E::Other;
    case 16:
      if (Is(name, "ARTICLE_FEATURES")) return E::ArticleFeatures;
      if (Is(name, "MANUFACTURER_AID")) return E::ManufacturerAid;
      return E::Other;
    case 17:
      if (Is(name, "ARTICLE_REFERENCE")) return E::ArticleReference;
      if (Is(name, "DESCRIPTION_SHORT")) return E::DescriptionShort;
      if (Is(name, "QUANTITY_INTERVAL")) return E::QuantityInterval;
      if (Is(name, "MANUFACTURER_NAME")) return E::ManufacturerName;
      return E::Other;
    case 21: return Is(name, "ARTICLE_PRICE_DETAILS") ? E::ArticlePriceDetails : E::Other;
    case 23: return Is(name, "USER_DEFINED_EXTENSIONS") ? E::UserDefinedExtensions : E::Other;
    case 26: return Is(name, "REFERENCE_FEATURE_GROUP_ID") ? E::FeatureText : E::Other;
    case 28: return Is(name, "REFERENCE_FEATURE_GROUP_NAME") ? E::FeatureText : E::Other;
    default: return E::Other;
  }
}

ArticleWidths ArticleWidths::From(db::ColumnSizes& sizes) {
  ArticleWidths w;
  w.partNumber = sizes.ColumnWidth("PRODUCT.PARTNUMBER");
  w.description = sizes.ColumnWidth("PRODUCT.PRODUCTDESCRIPTION");
  w.propertyGroupName = sizes.ColumnWidth("PROPERTYGROUP.PROPERTYGROUPNAME");
  w.mfrPartNumber = sizes.ColumnWidth("PRODUCT.MFRPARTNUMBER");
  w.propertyName = sizes.ColumnWidth("PROPERTY.PROPERTYNAME");
  w.propertyValue = sizes.ColumnWidth("PRODUCTPROPVALUE.VALUE");
  w.unitCode = sizes.ColumnWidth("PRODUCT.UNITCODE");
  w.currencyCode = sizes.ColumnWidth("CATALOGPRODUCTPRICE.CURRENCYCODE");
  w.manufacturerName = sizes.ColumnWidth("MANUFACTURER.MANUFACTURERNAME");
  w.manufacturerId = sizes.ColumnWidth("MANUFACTURER.MANUFACTURERID");
  w.propertyGroupFeatureId = sizes.ColumnWidth("PROPERTYGROUP.PROPERTYGROUPFEATUREID");
  w.userDefinedExtension = bmecat::ExtensionCapacity(sizes.ColumnWidth("PRODUCT.USERDEFINEDEXTENSION"));
  w.territory = sizes.ColumnWidth("CATALOGPRODUCTPRICE.GROUPBY");
  return w;
}

ArticleRecord::ArticleRecord(bmecat::RunContext& context, const ArticleWidths& widths)
    : partNumber(widths.partNumber, Overflow::Refuse),
      description(widths.description),
      manufacturerPartNumber(widths.mfrPartNumber),
      orderUnit(widths.unitCode),
      manufacturerName(widths.manufacturerName),
      manufacturerId(widths.manufacturerId),
      userDefinedExtension(widths.userDefinedExtension),
      textOwner_{kArticleTextStored, &partNumber.str(), kArticleTextCut},
      unitOwner_{kUnitMadeFromCutText, &partNumber.str()},
      context_(context),
      widths_(widths),
      priceDetails_(widths.currencyCode, widths.territory) {
  for (BoundedText* field : {&description, &manufacturerPartNumber, &manufacturerName, &manufacturerId,
                             &userDefinedExtension, &imageFileName})
    field->SetOwner(&textOwner_);
  orderUnit.SetOwner(&unitOwner_);
  priceDetails_.SetOwner(&textOwner_);
}

namespace {
constexpr int kArticleWithoutNumber = 568;
}  // namespace

std::string ArticleRecord::Name() const { return partNumber.overlong() ? partNumber.given() : partNumber.str(); }

bool ArticleRecord::RefuseOverlongKey() {
  if (!partNumber.overlong()) return false;
  log().WriteMessage(kError, kArticleKeyTooLong, Name(), std::string("SUPPLIER_AID"), partNumber.given(),
                     partNumber.capacity());
  ++context_.values.counters.articlesSkipped;
  return true;
}

const header::CatalogHeader* ArticleRecord::catalogHeader() const {
  return header::GetCatalogHeader(static_cast<const bmecat::CatalogStore&>(context_.store));
}

void ArticleRecord::TakeMode(const bmecat::AttributeTable& attributes) {
  const auto found = attributes.find("mode");
  // BMEcat's default mode is new: an ARTICLE without the attribute is new.
  if (found == attributes.end()) {
    mode = kModeNew;
    return;
  }
  const char* value = found->second.c_str();
  if (strcasecmp(value, "new") == 0) {
    mode = kModeNew;
  } else if (strcasecmp(value, "update") == 0) {
    mode = kModeUpdate;
  } else if (strcasecmp(value, "delete") == 0) {
    mode = kModeDelete;
  } else {
    // Any other word leaves the article without a mode: it is skipped with a
    // warning, never treated by the mode of the article before (which may
    // be delete).
    mode = kModeNotSet;
  }
}

void ArticleRecord::TakeStartAttributes(std::string_view elementName, const bmecat::AttributeTable& attributes) {
  TakeStartAttributes(ArticleElementOf(elementName), attributes);
}

void ArticleRecord::TakeStartAttributes(ArticleElement element, const bmecat::AttributeTable& attributes) {
  switch (element) {
    case ArticleElement::Article:
      TakeMode(attributes);
      break;
    case ArticleElement::ArticlePrice:
      if (ArticlePrice* price = priceDetails_.currentPrice()) price->TakePriceType(attributes);
      break;
    case ArticleElement::DateTime:
      priceDetails_.TakeDateType(attributes);
      break;
    case ArticleElement::Date:
      priceDetails_.BeginDate();
      break;
    case ArticleElement::ArticleReference:
      TakeReferenceAttributes(attributes);
      break;
    default:
      break;
  }
}

Result ArticleRecord::SetBlockBoundary(ArticleElement element, BlockBoundary boundary) {
  const bool starts = boundary == BlockBoundary::Start;
  switch (element) {
    case ArticleElement::ArticleFeatures:
      if (starts) return StartFeatureGroup();
      EndFeatureGroup();
      return S_OK;
    case ArticleElement::Feature:
      if (!starts && currentFeatureGroup_) currentFeatureGroup_->EndFeature();
      return S_OK;
    case ArticleElement::ArticleReference:
      if (starts) return StartReference();
      EndReference();
      return S_OK;
    case ArticleElement::ArticlePrice:
      if (starts) return StartPrice();
      priceDetails_.EndPrice();
      return S_OK;
    default: return S_OK;
  }
}

Result ArticleRecord::StartFeatureGroup() {
  try {
    openFeatureGroup_ = std::make_unique<ArticleFeatureGroup>(widths_.propertyGroupName, widths_.propertyGroupFeatureId,
                                                              widths_.propertyName, widths_.propertyValue);
    openFeatureGroup_->SetOwner(&textOwner_);
    currentFeatureGroup_ = openFeatureGroup_.get();
  } catch (const std::bad_alloc&) {
    openFeatureGroup_.reset();
    currentFeatureGroup_ = nullptr;
    log().WriteNarrow(kError, "Out of Memory!!!");
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The end of ARTICLE_FEATURES lists the block; it stays current.
void ArticleRecord::EndFeatureGroup() {
  if (openFeatureGroup_) featureGroups_.push_back(std::move(openFeatureGroup_));
}

Result ArticleRecord::StartReference() {
  try {
    openReference_ = std::make_unique<ArticleReference>(widths_.partNumber);
    openReference_->SetOwner(&textOwner_);
    currentReference_ = openReference_.get();
  } catch (const std::bad_alloc&) {
    openReference_.reset();
    currentReference_ = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void ArticleRecord::EndReference() {
  if (openReference_ && LoadsOnlyPrices()) {
    // A price update stores no reference: its attributes are named with the
    // article it points to.
    NoteReferenceAttributes();
    openReference_.reset();
    currentReference_ = nullptr;
    return;
  }
  if (openReference_ && openReference_->artIdToOverlong()) {
    // Cut, ART_ID_TO would name another article: the reference is dropped.
    log().WriteMessage(kError, kReferenceKeyTooLong, Name(), std::string("ART_ID_TO"), openReference_->artIdToGiven(),
                       widths_.partNumber);
    openReference_.reset();
    currentReference_ = nullptr;
    return;
  }
  if (!openReference_) return;
  NoteReferenceAttributes();
  references_.push_back(std::move(openReference_));
}


Result ArticleRecord::StartPrice() {
  try {
    priceDetails_.BeginPrice();
  } catch (const std::bad_alloc&) {
    log().WriteMessage(kError, 143);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

Result ArticleRecord::SetArticleValue(std::string_view elementName, std::string_view text,
                                      const bmecat::AttributeTable& attributes) {
  return SetArticleValue(ArticleElementOf(elementName), elementName, text, attributes);
}

Result ArticleRecord::SetArticleValue(ArticleElement element, std::string_view elementName, std::string_view text,
                                      const bmecat::AttributeTable& attributes) {
  if (elementName.empty()) return E_INVALIDARG;
  UploadLog& out = log();

  switch (element) {
    case ArticleElement::Article:
      TakeMode(attributes);
      break;
    // Text directly inside a block (SetBlockBoundary starts and ends them).
    case ArticleElement::ArticlePrice:
      if (ArticlePrice* price = priceDetails_.currentPrice()) price->TakePriceType(attributes);
      break;
    case ArticleElement::ArticleFeatures:
    case ArticleElement::Feature:
    case ArticleElement::ArticleReference:
      break;
    // Element values.
    case ArticleElement::SupplierAid:
      partNumber.Append(text, out, elementName);
      break;
    case ArticleElement::DescriptionShort:
      description.Append(text, out, elementName);
      break;
    case ArticleElement::ManufacturerAid:
      manufacturerPartNumber.Append(text, out, elementName);
      break;
    case ArticleElement::DeliveryTime:
      TakeWholeQuantity({out, partNumber.str(), elementName}, text, deliveryTime, std::numeric_limits<std::int32_t>::min(),
                        kQuantityNotWholeMessage);
      break;
    case ArticleElement::FeatureText:
      if (currentFeatureGroup_) currentFeatureGroup_->SetText(elementName, text, out);
      else NoteUnloaded(elementName, text);
      break;
    case ArticleElement::UnresolvedReference:
      // A 2005 FEATURE's reference reaches the article only when the
      // document defines nothing of that id.
      if (!currentFeatureGroup_ || text.empty()) break;
      if (elementName == "FT_IDREF") out.WriteMessage(kWarning, kTemplateNotFound, Name(), std::string(text));
      else out.WriteMessage(kWarning, kValueNotFound, Name(), std::string(text), currentFeatureGroup_->featureName());
      break;
    case ArticleElement::OrderUnit:
      orderUnit.Append(text, out, elementName);
      break;
    case ArticleElement::PriceQuantity:
      // The prices are per this quantity: without it, none of them is right.
      if (!TakeWholeQuantity({out, partNumber.str(), elementName}, text, priceQuantity, 0, kPriceQuantityMessage))
        priceDetails_.RefusePriceQuantity();
      break;
    case ArticleElement::QuantityMin:
      TakeDecimalQuantity({out, partNumber.str(), elementName}, text, quantityMin);
      break;
    case ArticleElement::QuantityInterval:
      TakeDecimalQuantity({out, partNumber.str(), elementName}, text, quantityInterval);
      break;
    case ArticleElement::DateTime:
      priceDetails_.TakeDateType(attributes);
      break;
    // The date of a DATETIME of another type than the two a price takes has no column.
    case ArticleElement::Date:
      if (priceDetails_.dateSelector() == 0) NoteUnloaded(elementName, text);
      priceDetails_.AppendDate(text, out);
      break;
    case ArticleElement::Time:
      if (priceDetails_.dateSelector() == 0) NoteUnloaded(elementName, text);
      priceDetails_.TakeTime(text, *this);
      break;
    case ArticleElement::PriceText:
      // A TERRITORY outside a price (of a 2005 CUSTOMS_TARIFF_NUMBER) has no column.
      if (priceDetails_.currentPrice()) priceDetails_.SetPriceText(elementName, text, out);
      else NoteUnloaded(elementName, text);
      break;
    case ArticleElement::ReferenceText:
      if (currentReference_) currentReference_->SetText(elementName, text, out);
      else NoteUnloaded(elementName, text);
      break;
    case ArticleElement::ManufacturerName:
      manufacturerName.Append(text, out, elementName);
      break;
    case ArticleElement::UserDefinedExtensions: {
      // Text directly inside the block, escaped as the reader writes the
      // block's content (ArticleSectionReader hands the block to its
      // ExtensionBlock, never here).
      std::string escaped;
      bmecat::AppendEscapedText(escaped, text);
      userDefinedExtension.Append(escaped, out, elementName);
      break;
    }
    case ArticleElement::MimeType:
      image_.TakeType(text);
      mimeIsImage = image_.isImage();
      break;
    case ArticleElement::MimeSource: {
      const bmecat::FirstImage::Source source = image_.TakeSource(text, imageFileName, out, elementName);
      // A source of another type than an image (a data sheet) has no column.
      if (source == bmecat::FirstImage::Source::NotImage) NoteUnloaded(elementName, text);
      if (source == bmecat::FirstImage::Source::LaterImage && !text.empty()) {
        // The product keeps one image: the first later one is a warning,
        // the rest are counted (and each named at log option 2).
        context_.values.unloadedValues.NoteAs(out, bmecat::UnloadedRecord::Article, elementName, kLaterImageMessage,
                                              partNumber.str(), imageFileName.str(), std::string(text));
      }
      break;
    }
    case ArticleElement::ArticlePriceDetails:
      // Its start and end reach the record through BeginPriceBlock and EndPriceBlock.
    case ArticleElement::Other:
      break;
  }
  return S_OK;
}

Result ArticleRecord::Save(db::Connection* catalog, db::Connection*) {
  // An article belongs to the catalog its header registered. Before a header
  // was read (sections in the wrong order, no HEADER at all) its rows would
  // belong to no supplier and no catalog: the document stops instead.
  const header::CatalogHeader* header = catalogHeader();
  // The upload driver logs the failure and rolls back.
  if (header == nullptr || header->catalogDbId() <= 0)
    throw std::runtime_error(FormatText(log().Messages().Text(kArticleBeforeHeaderMessage), partNumber.str()));
  if (RefuseOverlongKey()) return S_OK;
  if (partNumber.str().empty()) {
    // Without its number no later update, price or reference could find the product.
    log().WriteMessage(kWarning, kArticleWithoutNumber, description.str());
    ++context_.values.counters.articlesSkipped;
    return S_OK;
  }
  // In a price update every article, whatever its mode, changes prices only.
  if (context_.values.transactionKind == bmecat::kUpdatePrices) {
    if (!userDefinedExtension.empty()) WriteUnloaded("USER_DEFINED_EXTENSIONS", userDefinedExtension.str());
    UpdatePrices(*this, catalog);
    return S_OK;
  }
  switch (mode) {
    case kModeNew: InsertProduct(*this, catalog); break;
    case kModeUpdate: UpdateProduct(*this, catalog); break;
    case kModeDelete: DeleteProduct(*this, catalog); break;
    default:
      // Its mode is a word that is none of new, update, delete.
      log().WriteMessage(kWarning, 290, partNumber.str());
      ++context_.values.counters.articlesSkipped;
      break;
  }
  return S_OK;
}

void ArticleRecord::Clear() {
  productId = 0;
  // Every ARTICLE start tag sets the mode again; an article never keeps the
  // mode of the one before.
  mode = kModeNotSet;
  deliveryTime = 0;
  priceQuantity = 0;
  quantityMin = 0.0;
  quantityInterval = 0.0;
  partNumber.Clear();
  description.Clear();
  orderUnit.Clear();
  manufacturerName.Clear();
  manufacturerId.Clear();
  manufacturerPartNumber.Clear();
  imageFileName.Clear();
  userDefinedExtension.Clear();
  mimeIsImage = false;
  image_.Reset();
  featureGroups_.clear();
  openFeatureGroup_.reset();
  currentFeatureGroup_ = nullptr;
  references_.clear();
  openReference_.reset();
  currentReference_ = nullptr;
  priceDetails_.Clear();
  unloadedBeforeKey_.clear();
  referenceAttributes_.clear();
}

}  // namespace zorvan::articles
