#pragma once
// The reader of the article section: hands every event of an ARTICLE to the
// store's article record and saves the record at the ARTICLE end tag.
#include "bmecat/RunContext.h"
#include "bmecat/SectionReader.h"

namespace zorvan::articles {

class ArticleRecord;

// Attribute names and values are kept up to this many UTF-16 units.
inline constexpr std::size_t kAttributeTextCapacity = 259;

class ArticleSectionReader : public bmecat::SectionReader {
 public:
  explicit ArticleSectionReader(bmecat::RunContext& context) : context_(context) {}
  Result OnEvent(std::string_view text, const bmecat::Attributes* attributes, bmecat::EventKind kind) override;

 private:
  ArticleRecord* Record();
  bmecat::RunContext& context_;
};

}  // namespace zorvan::articles
