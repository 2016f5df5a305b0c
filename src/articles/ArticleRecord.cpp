#include "articles/ArticleRecord.h"

#include <new>
#include <stdexcept>
#include <strings.h>

#include "articles/ArticleNumbers.h"
#include "articles/ProductWriters.h"
#include "db/ColumnSizes.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

constexpr int kArticleBeforeHeaderMessage = 335;  // part number

// What an element of an article is to the record. Names are compared exactly;
// the length picks the few candidates, so each event costs one or two
// comparisons instead of a walk through every name.
enum class ArticleElement {
  Other,
  Article,
  ArticleFeatures,
  Feature,
  ArticlePrice,
  ArticleReference,
  SupplierAid,
  DescriptionShort,
  ManufacturerAid,
  DeliveryTime,
  FeatureText,  // REFERENCE_FEATURE_GROUP_NAME, FNAME, FVALUE
  OrderUnit,
  PriceQuantity,
  QuantityMin,
  QuantityInterval,
  DateTime,
  Date,
  PriceText,  // PRICE_AMOUNT, PRICE_CURRENCY, TAX, PRICE_FACTOR, LOWER_BOUND, TERRITORY
  ReferenceText,  // ART_ID_TO, CATALOG_ID, CATALOG_VERSION
  ManufacturerName,
  UserDefinedExtensions,
  MimeType,
  MimeSource,
};

struct NamedElement {
  std::string_view name;
  ArticleElement element;
};

constexpr NamedElement kArticleElements[] = {
    {"ARTICLE", ArticleElement::Article},
    {"ARTICLE_FEATURES", ArticleElement::ArticleFeatures},
    {"FEATURE", ArticleElement::Feature},
    {"ARTICLE_PRICE", ArticleElement::ArticlePrice},
    {"ARTICLE_REFERENCE", ArticleElement::ArticleReference},
    {"SUPPLIER_AID", ArticleElement::SupplierAid},
    {"DESCRIPTION_SHORT", ArticleElement::DescriptionShort},
    {"MANUFACTURER_AID", ArticleElement::ManufacturerAid},
    {"DELIVERY_TIME", ArticleElement::DeliveryTime},
    {"REFERENCE_FEATURE_GROUP_NAME", ArticleElement::FeatureText},
    {"FNAME", ArticleElement::FeatureText},
    {"FVALUE", ArticleElement::FeatureText},
    {"ORDER_UNIT", ArticleElement::OrderUnit},
    {"PRICE_QUANTITY", ArticleElement::PriceQuantity},
    {"QUANTITY_MIN", ArticleElement::QuantityMin},
    {"QUANTITY_INTERVAL", ArticleElement::QuantityInterval},
    {"DATETIME", ArticleElement::DateTime},
    {"DATE", ArticleElement::Date},
    {"PRICE_AMOUNT", ArticleElement::PriceText},
    {"PRICE_CURRENCY", ArticleElement::PriceText},
    {"TAX", ArticleElement::PriceText},
    {"PRICE_FACTOR", ArticleElement::PriceText},
    {"LOWER_BOUND", ArticleElement::PriceText},
    {"TERRITORY", ArticleElement::PriceText},
    {"ART_ID_TO", ArticleElement::ReferenceText},
    {"CATALOG_ID", ArticleElement::ReferenceText},
    {"CATALOG_VERSION", ArticleElement::ReferenceText},
    {"MANUFACTURER_NAME", ArticleElement::ManufacturerName},
    {"USER_DEFINED_EXTENSIONS", ArticleElement::UserDefinedExtensions},
    {"MIME_TYPE", ArticleElement::MimeType},
    {"MIME_SOURCE", ArticleElement::MimeSource},
};

// The names above grouped by length: kByLength[n] lists the names of n bytes.
constexpr std::size_t kLongestName = 28;
struct ElementsByLength {
  NamedElement items[kLongestName + 1][4] = {};
  std::size_t counts[kLongestName + 1] = {};
};

constexpr ElementsByLength GroupByLength() {
  ElementsByLength table;
  for (const NamedElement& named : kArticleElements) {
    const std::size_t length = named.name.size();
    table.items[length][table.counts[length]++] = named;
  }
  return table;
}

constexpr ElementsByLength kByLength = GroupByLength();

ArticleElement ArticleElementOf(std::string_view name) {
  if (name.size() > kLongestName) return ArticleElement::Other;
  const std::size_t count = kByLength.counts[name.size()];
  for (std::size_t i = 0; i < count; ++i)
    if (kByLength.items[name.size()][i].name == name) return kByLength.items[name.size()][i].element;
  return ArticleElement::Other;
}

}  // namespace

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
  return w;
}

ArticleRecord::ArticleRecord(bmecat::RunContext& context, const ArticleWidths& widths)
    : partNumber(widths.partNumber),
      description(widths.description),
      manufacturerPartNumber(widths.mfrPartNumber),
      orderUnit(widths.unitCode),
      manufacturerName(widths.manufacturerName),
      manufacturerId(widths.manufacturerId),
      context_(context),
      widths_(widths),
      priceDetails_(widths.currencyCode) {}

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
  }
  // Any other word keeps the mode of the article before.
}

void ArticleRecord::TakeStartAttributes(std::string_view elementName, const bmecat::AttributeTable& attributes) {
  if (elementName == "ARTICLE") {
    TakeMode(attributes);
  } else if (elementName == "ARTICLE_PRICE") {
    if (ArticlePrice* price = priceDetails_.currentPrice()) price->TakePriceType(attributes);
  } else if (elementName == "DATETIME") {
    priceDetails_.TakeDateType(attributes);
  }
}

Result ArticleRecord::FeatureEvent(std::string_view elementName, std::string_view text) {
  if (text == kBlockStart) {
    try {
      openFeatureGroup_ = std::make_unique<ArticleFeatureGroup>(widths_.propertyGroupName, widths_.propertyName,
                                                                widths_.propertyValue);
      currentFeatureGroup_ = openFeatureGroup_.get();
    } catch (const std::bad_alloc&) {
      openFeatureGroup_.reset();
      currentFeatureGroup_ = nullptr;
      log().WriteNarrow(kError, "Out of Memory!!!");
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  if (elementName == "FEATURE") {
    if (currentFeatureGroup_) currentFeatureGroup_->EndFeature();
    return S_OK;
  }
  // The end of ARTICLE_FEATURES lists the block; it stays current.
  if (openFeatureGroup_) featureGroups_.push_back(std::move(openFeatureGroup_));
  return S_OK;
}

Result ArticleRecord::ReferenceEvent(std::string_view text) {
  if (text == kBlockStart) {
    try {
      openReference_ = std::make_unique<ArticleReference>();
      currentReference_ = openReference_.get();
    } catch (const std::bad_alloc&) {
      openReference_.reset();
      currentReference_ = nullptr;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  if (openReference_) references_.push_back(std::move(openReference_));
  return S_OK;
}

Result ArticleRecord::SetArticleValue(std::string_view elementName, std::string_view text,
                                      const bmecat::AttributeTable& attributes) {
  if (elementName.empty()) return E_INVALIDARG;
  UploadLog& out = log();

  switch (ArticleElementOf(elementName)) {
    case ArticleElement::Article:
      TakeMode(attributes);
      break;
    // Sub-record blocks.
    case ArticleElement::ArticleFeatures:
      if (text == kFeatureBlockEnd || text == kBlockStart) return FeatureEvent(elementName, text);
      break;
    case ArticleElement::Feature:
      if (text == kFeatureEnd) return FeatureEvent(elementName, text);
      break;
    case ArticleElement::ArticlePrice:
      if (text == kBlockStart) {
        try {
          priceDetails_.BeginPrice();
        } catch (const std::bad_alloc&) {
          out.WriteMessage(kError, 143);
          return E_OUTOFMEMORY;
        }
      } else if (text == kPriceEnd) {
        priceDetails_.EndPrice();
      } else if (ArticlePrice* price = priceDetails_.currentPrice()) {
        price->TakePriceType(attributes);
      }
      break;
    case ArticleElement::ArticleReference:
      if (text == kReferenceEnd || text == kBlockStart) {
        const Result result = ReferenceEvent(text);
        if (Failed(result)) return result;
      }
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
      deliveryTime = DecimalInteger(text);
      break;
    case ArticleElement::FeatureText:
      if (currentFeatureGroup_) currentFeatureGroup_->SetText(elementName, text, out);
      break;
    case ArticleElement::OrderUnit:
      orderUnit.Append(text, out, elementName);
      break;
    case ArticleElement::PriceQuantity:
      priceQuantity = DecimalInteger(text);
      break;
    case ArticleElement::QuantityMin:
      quantityMin = DecimalNumber(text);
      break;
    case ArticleElement::QuantityInterval:
      quantityInterval = DecimalNumber(text);
      break;
    case ArticleElement::DateTime:
      priceDetails_.TakeDateType(attributes);
      break;
    case ArticleElement::Date:
      priceDetails_.AppendDate(text, out);
      break;
    case ArticleElement::PriceText:
      priceDetails_.SetPriceText(elementName, text, out);
      break;
    case ArticleElement::ReferenceText:
      if (currentReference_) currentReference_->SetText(elementName, text, out);
      break;
    case ArticleElement::ManufacturerName:
      manufacturerName.Append(text, out, elementName);
      break;
    case ArticleElement::UserDefinedExtensions:
      userDefinedExtension.Append(text, out, elementName);
      break;
    case ArticleElement::MimeType:
      mimeIsImage = text == "image/jpeg" || text == "image/gif";
      break;
    case ArticleElement::MimeSource:
      if (mimeIsImage && !imageComplete_) imageFileName.Append(text, out, elementName);
      break;
    case ArticleElement::Other:
      // REFERENCE_FEATURE_GROUP_ID among them: groups are found by name.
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
  // In a price update every article, whatever its mode, changes prices only.
  if (context_.values.transactionKind == bmecat::kUpdatePrices) {
    UpdatePrices(*this, catalog);
    return S_OK;
  }
  switch (mode) {
    case kModeNew: InsertProduct(*this, catalog); break;
    case kModeUpdate: UpdateProduct(*this, catalog); break;
    case kModeDelete: DeleteProduct(*this, catalog); break;
    default:
      // Only the first articles of a run can be here: their mode is a word
      // that is none of new, update, delete.
      log().WriteMessage(kWarning, 290, partNumber.str());
      ++context_.values.counters.articlesSkipped;
      break;
  }
  return S_OK;
}

void ArticleRecord::Clear() {
  productId = 0;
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
  imageComplete_ = false;
  featureGroups_.clear();
  openFeatureGroup_.reset();
  currentFeatureGroup_ = nullptr;
  references_.clear();
  openReference_.reset();
  currentReference_ = nullptr;
  priceDetails_.Clear();
}

}  // namespace zorvan::articles
