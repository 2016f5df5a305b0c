#pragma once
// The reader of the article-to-catalog-group map: fills the store's map
// record from one ARTICLE_TO_CATALOGGROUP_MAP element and saves it at the
// element's end.
#include "bmecat/RunContext.h"
#include "bmecat/SectionReader.h"

namespace zorvan::groupmap {

class GroupMapRecord;

class GroupMapReader : public bmecat::SectionReader {
 public:
  explicit GroupMapReader(bmecat::RunContext& context) : context_(context) {}
  Result OnEvent(std::string_view text, const bmecat::Attributes* attributes, bmecat::EventKind kind) override;

 private:
  GroupMapRecord* Record(Result& failure);
  bmecat::RunContext& context_;
  // The mode carries over from element to element, also when the store makes
  // a fresh record for each element.
  int lastMode_ = -1;
};

}  // namespace zorvan::groupmap
