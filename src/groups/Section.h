#pragma once
// What the program needs to read this section: its reader and the factory of
// its pending records for the section store.
#include <memory>

#include "bmecat/CatalogStore.h"
#include "bmecat/RunContext.h"
#include "bmecat/SectionReader.h"

namespace zorvan::groups {

std::unique_ptr<bmecat::SectionReader> MakeReader(bmecat::RunContext& context);
bmecat::CatalogStore::Factory MakeFactory(bmecat::RunContext& context);

}  // namespace zorvan::groups
