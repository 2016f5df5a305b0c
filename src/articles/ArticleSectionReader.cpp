#include "articles/ArticleSectionReader.h"

#include <iterator>

#include "base/Unicode.h"
#include "bmecat/UnloadedAttributes.h"

namespace zorvan::articles {
namespace {

void AssignBounded(std::string& out, std::string_view text) {
  out.assign(text.substr(0, PrefixWithinUnits(text, kAttributeTextCapacity)));
}

std::string Bounded(std::string_view text) {
  return std::string(text.substr(0, PrefixWithinUnits(text, kAttributeTextCapacity)));
}

// The bit of an element whose text fills one column of the product, or 0.
std::uint32_t OnceBit(ArticleElement element) {
  switch (element) {
    case ArticleElement::SupplierAid:
    case ArticleElement::DescriptionShort:
    case ArticleElement::ManufacturerAid:
    case ArticleElement::DeliveryTime:
    case ArticleElement::OrderUnit:
    case ArticleElement::PriceQuantity:
    case ArticleElement::QuantityMin:
    case ArticleElement::QuantityInterval:
    case ArticleElement::ManufacturerName: return std::uint32_t{1} << static_cast<int>(element);
    default: return 0;
  }
}

// The bit of a price's element that fills one column of its row, or 0 (a
// price may name several TERRITORY elements).
unsigned PriceOnceBit(std::string_view element) {
  static constexpr std::string_view kOnce[] = {"PRICE_AMOUNT", "PRICE_CURRENCY", "TAX", "PRICE_FACTOR",
                                               "LOWER_BOUND"};
  for (unsigned i = 0; i < std::size(kOnce); ++i)
    if (element == kOnce[i]) return 1u << i;
  return 0;
}

}  // namespace

ArticleRecord* ArticleSectionReader::Record() {
  if (!context_.store.GetArticle()) {
    if (Failed(context_.store.CreateSectionObjects(bmecat::kArticleKind))) return nullptr;
  }
  return static_cast<ArticleRecord*>(context_.store.GetArticle());
}

void ArticleSectionReader::RecordAttributes(const bmecat::Attributes* attributes, bmecat::AttributeTable& table) {
  while (!table.empty()) spareNodes_.push_back(table.extract(table.begin()));
  if (!attributes) return;
  for (const auto& [name, value] : attributes->Items()) {
    if (spareNodes_.empty()) {
      table.emplace(Bounded(name), Bounded(value));
      continue;
    }
    bmecat::AttributeTable::node_type node = std::move(spareNodes_.back());
    spareNodes_.pop_back();
    AssignBounded(node.key(), name);
    AssignBounded(node.mapped(), value);
    // As emplace does, a name already in the table keeps its first value.
    auto inserted = table.insert(std::move(node));
    if (!inserted.inserted) spareNodes_.push_back(std::move(inserted.node));
  }
}

Result ArticleSectionReader::OnEvent(std::string_view text, const bmecat::Attributes* attributes,
                                     bmecat::EventKind kind) {
  ArticleRecord* record = Record();
  if (!record) return S_OK;
  bmecat::DispatchState& state = context_.dispatch;

  switch (kind) {
    case bmecat::EventKind::StartElement: {
      const ArticleElement element = ArticleElementOf(text);
      // Warnings and errors about the article name it by its start tag's line
      // (and by its SUPPLIER_AID once read).
      if (element == ArticleElement::Article) context_.log.BeginRecord(kArticleRecordElement, state.line);
      if (element == ArticleElement::UserDefinedExtensions || extension_.Inside()) {
        // The block and everything in it go to the extension field only.
        extension_.Start(text, attributes, &record->userDefinedExtension, context_.log);
        state.currentElement.reset();
        currentKind_ = ArticleElement::Other;
        break;
      }
      state.currentElement = text;
      currentKind_ = element;
      // A second one would run on from the first in its column.
      if (element == ArticleElement::Article) givenOnce_ = 0;
      const std::uint32_t once = OnceBit(element);
      repeated_ = (givenOnce_ & once) != 0;
      givenOnce_ |= once;
      if (element == ArticleElement::ArticlePrice) priceGivenOnce_ = 0;
      const unsigned priceOnce = element == ArticleElement::PriceText ? PriceOnceBit(text) : 0;
      repeatedInPrice_ = (priceGivenOnce_ & priceOnce) != 0;
      priceGivenOnce_ |= priceOnce;
      if (element == ArticleElement::ArticleFeatures || element == ArticleElement::ArticleReference ||
          element == ArticleElement::ArticlePrice) {
        record->SetBlockBoundary(element, BlockBoundary::Start);
      }
      if (element == ArticleElement::ArticlePriceDetails) record->BeginPriceBlock();
      if (element == ArticleElement::PriceText && !repeatedInPrice_) record->BeginPriceText(text);
      // Most tags have no attributes and follow one without: the table stays empty.
      if (!state.attributeTable.empty() || (attributes && !attributes->empty()))
        RecordAttributes(attributes, state.attributeTable);
      record->TakeStartAttributes(element, state.attributeTable);
      if (attributes && !attributes->empty())
        bmecat::ForEachUnreadAttribute(bmecat::UnloadedRecord::Article, text, *attributes,
                                       [record](const std::string& name, const std::string& value) {
                                         record->NoteUnloaded(name, value);
                                       });
      break;
    }
    case bmecat::EventKind::Characters:
      if (extension_.Inside()) {
        extension_.Text(text, &record->userDefinedExtension, context_.log);
        break;
      }
      // Text of an element the record does not look at changes nothing
      // (SetArticleValue ignores it), which is most of the white space
      // between tags.
      if (currentKind_ != ArticleElement::Other && state.currentElement && !state.currentElement->empty()) {
        // A price update takes its prices only and names every other value;
        // the log still calls the article by its description and MANUFACTURER_AID,
        // and a reference's attributes by the article it points to.
        const bool taken = context_.values.transactionKind != bmecat::kUpdatePrices || TakenByPriceUpdate(currentKind_);
        if (repeated_ || repeatedInPrice_) {
          if (!taken) record->NoteUnloaded(*state.currentElement, text);
          else if (repeated_) record->NoteRepeated(*state.currentElement, text, ArticleRecord::Repeated::InArticle);
          else record->NoteRepeated(*state.currentElement, text, ArticleRecord::Repeated::InPrice);
          break;
        }
        if (!taken) record->NoteUnloaded(*state.currentElement, text);
        if (taken || currentKind_ == ArticleElement::DescriptionShort ||
            currentKind_ == ArticleElement::ManufacturerAid || currentKind_ == ArticleElement::ReferenceText)
          record->SetArticleValue(currentKind_, *state.currentElement, text, state.attributeTable);
      } else if (!text.empty() && state.currentElement)
        record->NoteUnloaded(*state.currentElement, text);
      break;
    case bmecat::EventKind::EndElement: {
      if (extension_.Inside()) {
        extension_.End(text, &record->userDefinedExtension, context_.log);
        state.currentElement.reset();
        currentKind_ = ArticleElement::Other;
        break;
      }
      const ArticleElement element = ArticleElementOf(text);
      switch (element) {
        case ArticleElement::ArticleFeatures:
        case ArticleElement::Feature:
        case ArticleElement::ArticleReference:
        case ArticleElement::ArticlePrice:
          record->SetBlockBoundary(element, BlockBoundary::End);
          break;
        case ArticleElement::ArticlePriceDetails:
          record->EndPriceBlock();
          break;
        case ArticleElement::MimeSource:
          record->EndMimeSource();
          break;
        case ArticleElement::FeatureText:
          if (text == "FVALUE") record->EndFeatureValue();
          break;
        case ArticleElement::SupplierAid:
          context_.log.Record().supplierAid = record->partNumber.str();
          record->NoteUnloadedBeforeKey();
          break;
        default:
          break;
      }
      state.currentElement.reset();
      currentKind_ = ArticleElement::Other;
      if (element == ArticleElement::Article) {
        // A failure raised by the save leaves the record as it is and stops
        // the document.
        record->NoteUnloadedBeforeKey();
        context_.store.SaveAll();
        record->Clear();
        context_.log.EndRecord();
      }
      break;
    }
  }
  return S_OK;
}

}  // namespace zorvan::articles
