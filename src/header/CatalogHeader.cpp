#include "header/CatalogHeader.h"

#include <cctype>
#include <limits>

#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/RunValues.h"
#include "db/ColumnSizes.h"

namespace zorvan::header {

HeaderWidths HeaderWidths::From(db::ColumnSizes& sizes) {
  HeaderWidths widths;
  widths.language = sizes.ColumnWidth("CATALOGBYLANGUAGE.LANGUAGEID");
  widths.supplierCatalogId = sizes.ColumnWidth("CATALOG.SUPPLIERCATALOGID");
  widths.catalogVersion = sizes.ColumnWidth("CATALOG.VERSION");
  widths.catalogName = sizes.ColumnWidth("CATALOG.CATALOGNAME");
  widths.dunsNumber = sizes.ColumnWidth("BUSINESSPARTNER.DUNSNUMBER");
  widths.supplierName = sizes.ColumnWidth("BUSINESSPARTNER.NAME");
  widths.currency = sizes.ColumnWidth("CURRENCY.CURRENCYCODE");
  return widths;
}

CatalogHeader::CatalogHeader(UploadLog& log, bmecat::RunValues& values, const HeaderWidths& widths)
    : log_(log),
      values_(values),
      language_(widths.language),
      supplierCatalogId_(widths.supplierCatalogId),
      catalogVersion_(widths.catalogVersion),
      catalogName_(widths.catalogName),
      currency_(widths.currency),
      dunsNumber_(widths.dunsNumber),
      supplierName_(widths.supplierName),
      mimeSource_(kMimeSourceCapacity) {}

namespace {

// The decimal number at the start of a text: leading white space skipped, an
// optional sign, the digits up to the first other character; 0 without digits.
// A number beyond the 32-bit range is held at its end.
std::int32_t LeadingNumber(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    if (value < kLimit) value = value * 10 + (text[pos] - '0');
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) value = std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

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
    territories_.emplace_back(text);
  } else if (elementName == "SUPPLIER_ID") {
    // The identifier's kind is its `type` attribute; each piece replaces the
    // value before it.
    for (const auto& [name, value] : attributes) {
      if (name != "type") continue;
      if (value == "duns") dunsNumber_.Assign(text, log_, elementName);
      else if (value == "buyer") buyerPartnerId_ = LeadingNumber(text);
    }
  } else if (elementName == "SUPPLIER_NAME") {
    supplierName_.Append(text, log_, elementName);
  } else if (elementName == "USER_DEFINED_EXTENSIONS") {
    userDefinedExtension_.append(text);
  } else if (elementName == "MIME_TYPE") {
    mimeIsImage_ = text == "image/jpeg" || text == "image/gif";
  } else if (elementName == "MIME_SOURCE") {
    if (mimeIsImage_) mimeSource_.Append(text, log_, elementName);
  }
}

void CatalogHeader::SetRegisteredIds(std::int32_t catalogDbId, std::int32_t businessPartnerId, std::int32_t iconId) {
  catalogDbId_ = catalogDbId;
  businessPartnerId_ = businessPartnerId;
  iconId_ = iconId;
}

CatalogHeader* GetCatalogHeader(bmecat::CatalogStore& store) {
  return dynamic_cast<CatalogHeader*>(store.GetHeader());
}

const CatalogHeader* GetCatalogHeader(const bmecat::CatalogStore& store) {
  return dynamic_cast<const CatalogHeader*>(store.GetHeader());
}

}  // namespace zorvan::header
