#pragma once
// Widths of the Unicode character columns, by keys TABLE.COLUMN, read from the
// database at the start of every upload.
#include <map>
#include <string>

#include "base/Result.h"

namespace zorvan {
class UploadLog;
}

namespace zorvan::db {

class CatalogDatabase;
class Connection;

class ColumnSizes {
 public:
  // The width under the key; a key not in the table is added with width 0.
  int ColumnWidth(const std::string& key);
  // Adds an entry unless the key is present (the first width stays).
  void Add(const std::string& key, int width);
  const std::map<std::string, int>& Entries() const { return widths_; }

 private:
  std::map<std::string, int> widths_;
};

// Reads the columns of all tables the program uses (opens both connections).
ColumnSizes ReadColumnSizes(CatalogDatabase& database, UploadLog& log);
// Adds the nchar/nvarchar columns of one table.
Result ReadTableColumns(const std::string& table, Connection& connection, ColumnSizes& sizes, UploadLog& log);

}  // namespace zorvan::db
