/*
 * Makes the HEADER section's reader and the factory that builds a CatalogHeader from the column
 * sizes it is given.
 */
#include "header/Section.h"

#include "header/CatalogHeader.h"
#include "header/HeaderSectionReader.h"

namespace zorvan::header {

std::unique_ptr<bmecat::SectionReader> MakeReader(bmecat::RunContext& context) {
  return std::make_unique<HeaderSectionReader>(context);
}

bmecat::CatalogStore::Factory MakeFactory(bmecat::RunContext& context) {
  // The returned lambda keeps these two pointers, so log and values must outlive it.
  UploadLog* log = &context.log;
  bmecat::RunValues* values = &context.values;
  return [log, values](db::ColumnSizes& sizes) -> std::unique_ptr<bmecat::PendingObject> {
    return std::make_unique<CatalogHeader>(*log, *values, HeaderWidths::From(sizes));
  };
}

}  // namespace zorvan::header
