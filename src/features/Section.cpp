#include "features/Section.h"

namespace zorvan::features {

// Not built yet: the section's events go nowhere.
std::unique_ptr<bmecat::SectionReader> MakeReader(bmecat::RunContext&) { return nullptr; }
bmecat::CatalogStore::Factory MakeFactory(bmecat::RunContext&) { return {}; }

}  // namespace zorvan::features
