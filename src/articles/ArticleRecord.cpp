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

  if (elementName == "ARTICLE") TakeMode(attributes);

  // Sub-record blocks.
  if ((elementName == "ARTICLE_FEATURES" && (text == kFeatureBlockEnd || text == kBlockStart)) ||
      (elementName == "FEATURE" && text == kFeatureEnd)) {
    const Result result = FeatureEvent(elementName, text);
    if (text != kBlockStart) return result;
    if (Failed(result)) return result;
  }
  if (elementName == "ARTICLE_PRICE") {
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
  }
  if (elementName == "ARTICLE_REFERENCE" && (text == kReferenceEnd || text == kBlockStart)) {
    const Result result = ReferenceEvent(text);
    if (Failed(result)) return result;
  }

  // Element values.
  if (elementName == "SUPPLIER_AID") {
    partNumber.Append(text, out, elementName);
  } else if (elementName == "DESCRIPTION_SHORT") {
    description.Append(text, out, elementName);
  } else if (elementName == "MANUFACTURER_AID") {
    manufacturerPartNumber.Append(text, out, elementName);
  } else if (elementName == "DELIVERY_TIME") {
    deliveryTime = DecimalInteger(text);
  } else if (elementName == "REFERENCE_FEATURE_GROUP_ID") {
    // Groups are found by name.
  } else if (elementName == "REFERENCE_FEATURE_GROUP_NAME" || elementName == "FNAME" || elementName == "FVALUE") {
    if (currentFeatureGroup_) currentFeatureGroup_->SetText(elementName, text, out);
  } else if (elementName == "ORDER_UNIT") {
    orderUnit.Append(text, out, elementName);
  } else if (elementName == "PRICE_QUANTITY") {
    priceQuantity = DecimalInteger(text);
  } else if (elementName == "QUANTITY_MIN") {
    quantityMin = DecimalNumber(text);
  } else if (elementName == "QUANTITY_INTERVAL") {
    quantityInterval = DecimalNumber(text);
  } else if (elementName == "DATETIME") {
    priceDetails_.TakeDateType(attributes);
  } else if (elementName == "DATE") {
    priceDetails_.AppendDate(text, out);
  } else if (elementName == "PRICE_AMOUNT" || elementName == "PRICE_CURRENCY" || elementName == "TAX" ||
             elementName == "PRICE_FACTOR" || elementName == "LOWER_BOUND" || elementName == "TERRITORY") {
    priceDetails_.SetPriceText(elementName, text, out);
  } else if (elementName == "ART_ID_TO" || elementName == "CATALOG_ID" || elementName == "CATALOG_VERSION") {
    if (currentReference_) currentReference_->SetText(elementName, text, out);
  } else if (elementName == "MANUFACTURER_NAME") {
    manufacturerName.Append(text, out, elementName);
  } else if (elementName == "USER_DEFINED_EXTENSIONS") {
    userDefinedExtension.Append(text, out, elementName);
  } else if (elementName == "MIME_TYPE") {
    mimeIsImage = text == "image/jpeg" || text == "image/gif";
  }

  if (elementName == "MIME_SOURCE" && mimeIsImage && !imageComplete_) imageFileName.Append(text, out, elementName);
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
