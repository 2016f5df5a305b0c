/*
 * Creates the feature section's event reader and hands out a factory for its pending record; the
 * factory captures the run context by reference, so the context must outlive it.
 */
#include "features/Section.h"

#include "features/FeatureRecords.h"
#include "features/FeatureSystemReader.h"

namespace zorvan::features {

std::unique_ptr<bmecat::SectionReader> MakeReader(bmecat::RunContext& context) {
  return std::make_unique<FeatureSystemReader>(context);
}

bmecat::CatalogStore::Factory MakeFactory(bmecat::RunContext& context) {
  return [&context](db::ColumnSizes& sizes) -> std::unique_ptr<bmecat::PendingObject> {
    return std::make_unique<FeatureSystemRecord>(FeatureEnvironment{context.log, context.store, context.values},
                                                 FeatureWidths::From(sizes));
  };
}

}  // namespace zorvan::features
