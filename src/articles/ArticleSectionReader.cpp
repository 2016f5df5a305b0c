#include "articles/ArticleSectionReader.h"

#include "articles/ArticleRecord.h"

namespace zorvan::articles {
namespace {

// The first `capacity` UTF-16 units of a UTF-8 text, never splitting a character.
std::string Bounded(const std::string& text, std::size_t capacity) {
  if (text.size() <= capacity) return text;  // bytes >= units
  std::size_t pos = 0, units = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t bytes = 1, width = 1;
    if ((lead & 0xE0) == 0xC0) bytes = 2;
    else if ((lead & 0xF0) == 0xE0) bytes = 3;
    else if ((lead & 0xF8) == 0xF0) { bytes = 4; width = 2; }
    if (units + width > capacity) break;
    pos += bytes;
    units += width;
  }
  return text.substr(0, std::min(pos, text.size()));
}

}  // namespace

ArticleRecord* ArticleSectionReader::Record() {
  if (!context_.store.GetArticle()) {
    if (Failed(context_.store.CreateSectionObjects(bmecat::kArticleKind))) return nullptr;
  }
  return static_cast<ArticleRecord*>(context_.store.GetArticle());
}

Result ArticleSectionReader::OnEvent(std::string_view text, const bmecat::Attributes* attributes,
                                     bmecat::EventKind kind) {
  ArticleRecord* record = Record();
  if (!record) return S_OK;
  bmecat::DispatchState& state = context_.dispatch;

  switch (kind) {
    case bmecat::EventKind::StartElement: {
      if (state.currentElement)
        state.currentElement->assign(text);
      else
        state.currentElement.emplace(text);
      if (text == "ARTICLE_FEATURES" || text == "ARTICLE_REFERENCE" || text == "ARTICLE_PRICE") {
        // The table still holds the attributes of the element before.
        record->SetArticleValue(text, kBlockStart, state.attributeTable);
      }
      if (text == "ARTICLE_PRICE_DETAILS") record->BeginPriceBlock();
      state.attributeTable.clear();
      if (attributes) {
        for (const auto& [name, value] : attributes->Items())
          state.attributeTable.emplace(Bounded(name, kAttributeTextCapacity), Bounded(value, kAttributeTextCapacity));
      }
      record->TakeStartAttributes(text, state.attributeTable);
      break;
    }
    case bmecat::EventKind::Characters:
      if (state.currentElement && !state.currentElement->empty())
        record->SetArticleValue(*state.currentElement, text, state.attributeTable);
      break;
    case bmecat::EventKind::EndElement:
      if (text == "ARTICLE_FEATURES") {
        record->SetArticleValue(text, kFeatureBlockEnd, state.attributeTable);
      } else if (text == "FEATURE") {
        record->SetArticleValue(text, kFeatureEnd, state.attributeTable);
      } else if (text == "ARTICLE_REFERENCE") {
        record->SetArticleValue(text, kReferenceEnd, state.attributeTable);
      } else if (text == "ARTICLE_PRICE") {
        record->SetArticleValue(text, kPriceEnd, bmecat::AttributeTable());
      } else if (text == "ARTICLE_PRICE_DETAILS") {
        record->EndPriceBlock();
      } else if (text == "MIME_SOURCE") {
        record->EndMimeSource();
      }
      state.currentElement.reset();
      if (text == "ARTICLE") {
        // A failure raised by the save leaves the record as it is and stops
        // the document.
        context_.store.SaveAll();
        record->Clear();
      }
      break;
  }
  return S_OK;
}

}  // namespace zorvan::articles
