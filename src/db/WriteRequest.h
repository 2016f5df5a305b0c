#pragma once
// What a write of the SQL layer does, as the layer that composed its text
// knows it: the connection decides from this how the write may be sped up,
// without reading the text back.
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::db {

struct WriteRequest {
  enum class Kind {
    Insert,  // one row of `columns`; `key`: the identity column read back ("" none)
    Update,  // of the row that `key` singles out ("": a selection does)
    Delete,  // of every row whose `key` column equals the one value
  };
  Kind kind = Kind::Insert;
  std::string_view table;                  // as the text names it
  const std::vector<std::string>* columns = nullptr;  // Insert: in the order of the values
  std::string_view key;
};

}  // namespace zorvan::db
