#pragma once
// The names of BMEcat 2005 elements as the section readers know them: the
// 1.2 names of the same records. A 2005 document is read by the readers of
// 1.2 through this one table; an element whose name is not in it keeps its
// name (most 2005 elements are spelt as in 1.2, and the readers pass over
// those they do not store).
#include <string_view>

#include "bmecat/Attributes.h"

namespace zorvan::bmecat {

// The 1.2 name of the 2005 element `name` whose parent is `parent` (its 2005
// name; empty for the root), given the element's attributes; `name` itself
// where 2005 spells it as 1.2 does. The view lives as long as `name` or the
// program.
std::string_view Name12Of(std::string_view parent, std::string_view name, const Attributes& attributes);

// One row of the table, as the README lists it: the 2005 element, the parent
// it must have (empty: any), the attribute condition (empty: none) and the
// 1.2 name.
struct Vocabulary2005Row {
  std::string_view name2005;
  std::string_view parent2005;
  std::string_view condition;
  std::string_view name12;
};

// Every row of the table, in the order of the records they feed.
const Vocabulary2005Row* Vocabulary2005Begin();
const Vocabulary2005Row* Vocabulary2005End();

}  // namespace zorvan::bmecat
