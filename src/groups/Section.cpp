/*
 * Builds the group section's reader and a factory whose records take their column widths at each
 * call.
 */
#include "groups/Section.h"

#include "groups/CatalogGroupReader.h"
#include "groups/CatalogGroupRecord.h"

namespace zorvan::groups {

std::unique_ptr<bmecat::SectionReader> MakeReader(bmecat::RunContext& context) {
  return std::make_unique<CatalogGroupReader>(context);
}

bmecat::CatalogStore::Factory MakeFactory(bmecat::RunContext& context) {
  // The lambda holds `context` by reference, so the context must outlive the factory.
  return [&context](db::ColumnSizes& sizes) -> std::unique_ptr<bmecat::PendingObject> {
    return std::make_unique<CatalogGroupRecord>(context.log, context.store, context.values, GroupWidths::From(sizes));
  };
}

}  // namespace zorvan::groups
