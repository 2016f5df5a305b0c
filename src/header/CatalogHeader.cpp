#include "header/CatalogHeader.h"

#include "base/LeadingNumber.h"
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/ExtensionBlock.h"
#include "bmecat/RunValues.h"
#include "db/ColumnSizes.h"

namespace zorvan::header {
namespace {

constexpr int kLaterImageMessage = 428;  // image stored, image not stored
constexpr int kHeaderFieldStored = 457;  // element, stored text
constexpr int kHeaderFieldCut = 663;  // element, characters, bytes, end, text cut off
constexpr int kSupplierPartyNotFound = 740;  // SUPPLIER_IDREF

}  // namespace

HeaderWidths HeaderWidths::From(db::ColumnSizes& sizes) {
  HeaderWidths widths;
  widths.language = sizes.ColumnWidth("CATALOGBYLANGUAGE.LANGUAGEID");
  widths.supplierCatalogId = sizes.ColumnWidth("CATALOG.SUPPLIERCATALOGID");
  widths.catalogVersion = sizes.ColumnWidth("CATALOG.VERSION");
  widths.catalogName = sizes.ColumnWidth("CATALOG.CATALOGNAME");
  widths.dunsNumber = sizes.ColumnWidth("BUSINESSPARTNER.DUNSNUMBER");
  widths.supplierName = sizes.ColumnWidth("BUSINESSPARTNER.NAME");
  widths.currency = sizes.ColumnWidth("CURRENCY.CURRENCYCODE");
  // This width is converted by ExtensionCapacity, while the others are used as the table returns
  // them.
  widths.userDefinedExtension = bmecat::ExtensionCapacity(sizes.ColumnWidth("CATALOG.USERDEFINEDEXTENSION"));
  widths.territory = sizes.ColumnWidth("CATALOGPRODUCTPRICE.GROUPBY");
  return widths;
}

CatalogHeader::CatalogHeader(UploadLog& log, bmecat::RunValues& values, const HeaderWidths& widths)
    : log_(log),
      values_(values),
      owner_{kHeaderFieldStored, nullptr, kHeaderFieldCut},
      territoryWidth_(widths.territory),
      language_(widths.language),
      supplierCatalogId_(widths.supplierCatalogId, Overflow::Refuse),
      catalogVersion_(widths.catalogVersion, Overflow::Refuse),
      catalogName_(widths.catalogName),
      currency_(widths.currency),
      userDefinedExtension_(widths.userDefinedExtension),
      dunsNumber_(widths.dunsNumber),
      supplierName_(widths.supplierName),
      mimeSource_(kMimeSourceCapacity) {
  for (BoundedText* field :
       {&language_, &catalogName_, &currency_, &userDefinedExtension_, &dunsNumber_, &supplierName_, &mimeSource_})
    field->SetOwner(&owner_);
}

void CatalogHeader::SetValue(std::string_view elementName, std::string_view text,
                             const bmecat::AttributeTable& attributes) {
  if (elementName == "LANGUAGE") {
    language_.Append(text, log_, elementName);
  } else if (elementName == "CATALOG_ID") {
    supplierCatalogId_.Append(text, log_, elementName);
  } else if (elementName == "CATALOG_VERSION") {
    catalogVersion_.Append(text, log_, elementName);
  } else if (elementName == "CATALOG_NAME") {
    catalogName_.Append(text, log_, elementName);
  } else if (elementName == "CURRENCY") {
    currency_.Append(text, log_, elementName);
  } else if (elementName == "TERRITORY") {
    // Bounded by the column the prices' territories go to, as every text is.
    BoundedText territory(territoryWidth_ > 0 ? territoryWidth_ : BoundedText::kUnlimited);
    territory.SetOwner(&owner_);
    territory.Append(text, log_, elementName);
    territories_.push_back(territory.str());
  } else if (elementName == "SUPPLIER_ID") {
    // The identifier's kind is its `type` attribute; each piece replaces the
    // value before it. One of another kind is not kept.
    bool taken = false;
    for (const auto& [name, value] : attributes) {
      if (name != "type") continue;
      if (value == "duns") {
        dunsNumber_.Assign(text, log_, elementName);
        taken = true;
      } else if (value == "buyer") {
        buyerPartnerId_ = LeadingNumber(text);
        taken = true;
      }
    }
    if (!taken) NoteUnloaded(elementName, text);
  } else if (elementName == "SUPPLIER_NAME") {
    supplierName_.Append(text, log_, elementName);
  } else if (elementName == "SUPPLIER_IDREF") {
    // A 2005 header's reference to its supplier's PARTY reaches the header
    // only when no PARTY has that id.
    log_.WriteMessage(kWarning, kSupplierPartyNotFound, std::string(text));
  } else if (elementName == "USER_DEFINED_EXTENSIONS") {
    // Text directly inside the block, escaped as the reader writes the block.
    std::string escaped;
    bmecat::AppendEscapedText(escaped, text);
    userDefinedExtension_.Append(escaped, log_, elementName);
  } else if (elementName == "MIME_TYPE") {
    image_.TakeType(text);
  } else if (elementName == "MIME_SOURCE") {
    const bmecat::FirstImage::Source source = image_.TakeSource(text, mimeSource_, log_, elementName);
    if (source == bmecat::FirstImage::Source::LaterImage)
      values_.unloadedValues.NoteAs(log_, bmecat::UnloadedRecord::Header, elementName, kLaterImageMessage,
                                    mimeSource_.str(), std::string(text));
    else if (source == bmecat::FirstImage::Source::NotImage)
      NoteUnloaded(elementName, text);
  } else if (elementName != "PARTY_ROLE") {
    // GENERATOR_INFO, the DATETIME of the catalog, BUYER, AGREEMENT, the
    // supplier's ADDRESS...: no column takes them (a 2005 PARTY_ROLE only
    // chose the supplier's PARTY).
    NoteUnloaded(elementName, text);
  }
}

void CatalogHeader::NoteUnloaded(std::string_view elementName, std::string_view text) {
  if (!text.empty()) values_.unloadedValues.Note(log_, bmecat::UnloadedRecord::Header, {}, elementName, text);
}

// Values are taken unchecked; the group writer stores an icon id of 0 or less as NULL.
void CatalogHeader::SetRegisteredIds(std::int32_t catalogDbId, std::int32_t businessPartnerId, std::int32_t iconId) {
  catalogDbId_ = catalogDbId;
  businessPartnerId_ = businessPartnerId;
  iconId_ = iconId;
}

// The cast also gives nullptr when the stored header is of another type, so callers must test the
// result.
CatalogHeader* GetCatalogHeader(bmecat::CatalogStore& store) {
  return dynamic_cast<CatalogHeader*>(store.GetHeader());
}

const CatalogHeader* GetCatalogHeader(const bmecat::CatalogStore& store) {
  return dynamic_cast<const CatalogHeader*>(store.GetHeader());
}

}  // namespace zorvan::header
