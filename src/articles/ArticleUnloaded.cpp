// The values of an article that no column takes, named by the log.
#include "articles/ArticleRecord.h"

#include "bmecat/RunValues.h"
#include "bmecat/UnloadedAttributes.h"

namespace zorvan::articles {
namespace {

constexpr int kReferenceAttributeNotLoaded = 893;  // article, attribute, value, ART_ID_TO
constexpr int kNotLoadedByPriceUpdate = 940;       // article, element, text
// The same of an attribute: article, attribute, value, element; of a
// reference's: article, attribute, value, ART_ID_TO.
constexpr int kAttributeNotLoadedByPriceUpdate = 906;
constexpr int kReferenceAttributeNotLoadedByPriceUpdate = 907;
constexpr int kRepeatedNotLoaded = 909;         // article, element, text, element
constexpr int kRepeatedInPriceNotLoaded = 912;  // the same

}  // namespace

bool TakenByPriceUpdate(ArticleElement element) {
  switch (element) {
    case ArticleElement::Article:
    case ArticleElement::SupplierAid:
    case ArticleElement::PriceQuantity:
    case ArticleElement::ArticlePriceDetails:
    case ArticleElement::ArticlePrice:
    case ArticleElement::DateTime:
    case ArticleElement::Date:
    case ArticleElement::Time:
    case ArticleElement::PriceText: return true;
    default: return false;
  }
}

bool ArticleRecord::LoadsOnlyPrices() const { return context_.values.transactionKind == bmecat::kUpdatePrices; }

void ArticleRecord::NoteUnloaded(std::string_view elementName, std::string_view text) {
  // A delete gives no values to load; in a price update the mode says nothing.
  if (text.empty() || (mode == kModeDelete && !LoadsOnlyPrices())) return;
  // Named by the article's SUPPLIER_AID, which may come after the value.
  if (partNumber.empty()) {
    unloadedBeforeKey_.push_back({std::string(elementName), std::string(text)});
    return;
  }
  WriteUnloaded(elementName, text);
}

void ArticleRecord::NoteRepeated(std::string_view elementName, std::string_view text, Repeated where) {
  if (text.empty() || (mode == kModeDelete && !LoadsOnlyPrices())) return;
  if (partNumber.empty()) {
    unloadedBeforeKey_.push_back({std::string(elementName), std::string(text), true, where});
    return;
  }
  WriteRepeated(elementName, text, where);
}

void ArticleRecord::WriteRepeated(std::string_view elementName, std::string_view text, Repeated where) {
  const std::string element(elementName);
  const int id = where == Repeated::InPrice ? kRepeatedInPriceNotLoaded : kRepeatedNotLoaded;
  context_.values.unloadedValues.NoteAs(log(), bmecat::UnloadedRecord::Article, elementName, id, Name(), element,
                                        std::string(text), element);
}

void ArticleRecord::NoteUnloadedBeforeKey() {
  for (const UnloadedText& unloaded : unloadedBeforeKey_) {
    if (unloaded.repeated) WriteRepeated(unloaded.element, unloaded.text, unloaded.where);
    else WriteUnloaded(unloaded.element, unloaded.text);
  }
  unloadedBeforeKey_.clear();
}

void ArticleRecord::WriteUnloaded(std::string_view elementName, std::string_view text) {
  bmecat::UnloadedValues& unloaded = context_.values.unloadedValues;
  // A price update's article may carry everything a new one does; the log
  // says why its other values stay out.
  const std::optional<bmecat::AttributeParts> attribute = bmecat::SplitAttributeValueName(elementName);
  if (LoadsOnlyPrices() && attribute)
    unloaded.NoteAs(log(), bmecat::UnloadedRecord::Article, elementName, kAttributeNotLoadedByPriceUpdate, Name(),
                    std::string(attribute->attribute), std::string(text), std::string(attribute->element));
  else if (LoadsOnlyPrices())
    unloaded.NoteAs(log(), bmecat::UnloadedRecord::Article, elementName, kNotLoadedByPriceUpdate, Name(),
                    std::string(elementName), std::string(text));
  else unloaded.Note(log(), bmecat::UnloadedRecord::Article, Name(), elementName, text);
}

void ArticleRecord::TakeReferenceAttributes(const bmecat::AttributeTable& attributes) {
  referenceAttributes_.clear();
  if (mode == kModeDelete) return;
  if (attributes.empty()) return;
  // Counted by these names; the log names the attribute after the '@'.
  for (const std::string_view counted :
       {std::string_view("ARTICLE_REFERENCE@type"), std::string_view("ARTICLE_REFERENCE@quantity")}) {
    const auto found = attributes.find(std::string(counted.substr(counted.find('@') + 1)));
    if (found != attributes.end() && !found->second.empty()) referenceAttributes_.emplace_back(counted, found->second);
  }
}

// The reference is stored as an alternative product, of no kind and no
// quantity; a price update stores none.
void ArticleRecord::NoteReferenceAttributes() {
  const int id = LoadsOnlyPrices() ? kReferenceAttributeNotLoadedByPriceUpdate : kReferenceAttributeNotLoaded;
  for (const auto& [counted, value] : referenceAttributes_) {
    const int level = context_.values.unloadedValues.LevelToWrite(log(), bmecat::UnloadedRecord::Article, counted);
    if (level >= 0)
      log().WriteMessageAbout(counted, level, id, Name(),
                              std::string(counted.substr(counted.find('@') + 1)), value, openReference_->artIdTo());
  }
  referenceAttributes_.clear();
}

}  // namespace zorvan::articles
