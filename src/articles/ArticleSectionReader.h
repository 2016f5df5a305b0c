#pragma once
// The reader of the article section: hands every event of an ARTICLE to the
// store's article record and saves the record at the ARTICLE end tag.
#include <cstdint>
#include <vector>

#include "articles/ArticleRecord.h"
#include "bmecat/ExtensionBlock.h"
#include "bmecat/RunContext.h"
#include "bmecat/SectionReader.h"

namespace zorvan::articles {

// Attribute names and values are kept up to this many UTF-16 units.
inline constexpr std::size_t kAttributeTextCapacity = 259;

class ArticleSectionReader : public bmecat::SectionReader {
 public:
  explicit ArticleSectionReader(bmecat::RunContext& context) : context_(context) {}
  Result OnEvent(std::string_view text, const bmecat::Attributes* attributes, bmecat::EventKind kind) override;

 private:
  ArticleRecord* Record();
  // Replaces the dispatch state's attribute table with the start tag's
  // attributes, reusing the table's nodes of the tag before.
  void RecordAttributes(const bmecat::Attributes* attributes, bmecat::AttributeTable& table);

  bmecat::RunContext& context_;
  // What the dispatch state's current element is to the record. Only this
  // reader sets the current element while the article section is read, so
  // the name is looked up once, at its start tag, not at every text.
  ArticleElement currentKind_ = ArticleElement::Other;
  // The elements an article gives once (SUPPLIER_AID, DESCRIPTION_SHORT,
  // ORDER_UNIT...) that this article has given, one bit each; and whether
  // the current element is such a one given again.
  std::uint32_t givenOnce_ = 0;
  bool repeated_ = false;
  // The same of the elements a price gives once (PRICE_AMOUNT, PRICE_CURRENCY,
  // TAX, PRICE_FACTOR, LOWER_BOUND) in the price being read.
  unsigned priceGivenOnce_ = 0;
  bool repeatedInPrice_ = false;
  // Table nodes kept from earlier start tags (as many as the most attributes
  // one start tag had), so that start tags do not allocate nodes each.
  std::vector<bmecat::AttributeTable::node_type> spareNodes_;
  // The article's USER_DEFINED_EXTENSIONS block while it is read.
  bmecat::ExtensionBlock extension_;
};

}  // namespace zorvan::articles
