#pragma once
// How the most lenient collation a database might use compares two texts.
#include <string_view>

namespace zorvan::db {

// Whether some database might take the two texts as equal although they
// differ: a case-insensitive collation, trailing blanks and tabs ignored, or
// any character outside ASCII, which only the database can judge. False
// means that no collation takes them as equal.
bool MayCompareEqual(std::string_view a, std::string_view b);

}  // namespace zorvan::db
