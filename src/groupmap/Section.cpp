/*
 * Supplies the group map section's reader and record factory; both keep a reference to the run
 * context, which must outlive them, while column sizes arrive when a record is made.
 */
#include "groupmap/Section.h"

#include "groupmap/GroupMapReader.h"
#include "groupmap/GroupMapRecord.h"

namespace zorvan::groupmap {

std::unique_ptr<bmecat::SectionReader> MakeReader(bmecat::RunContext& context) {
  return std::make_unique<GroupMapReader>(context);
}

bmecat::CatalogStore::Factory MakeFactory(bmecat::RunContext& context) {
  return [&context](db::ColumnSizes& sizes) -> std::unique_ptr<bmecat::PendingObject> {
    return GroupMapRecord::Make(context, sizes);
  };
}

}  // namespace zorvan::groupmap
