#pragma once
#include "bmecat/SectionReader.h"

namespace zorvan::bmecat {

// The five section readers the dispatcher hands events to; a reader that is
// nullptr (not built into this program) gets nothing.
struct SectionReaders {
  SectionReader* header = nullptr;     // section 1
  SectionReader* features = nullptr;   // section 5
  SectionReader* groups = nullptr;     // section 6
  SectionReader* articles = nullptr;   // section 7
  SectionReader* groupMap = nullptr;   // section 8
};

}  // namespace zorvan::bmecat
