#pragma once
// The order units and manufacturers a product row refers to: a unit the
// database lacks is added, a manufacturer is found by name or made under an
// id built from its name and the supplier's.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace zorvan {
class BoundedText;
class UploadLog;
}  // namespace zorvan
namespace zorvan::db {
class Connection;
}

namespace zorvan::articles {

// Length of a generated manufacturer id: 6 characters of the manufacturer's
// name, then 4 of the supplier's.
inline constexpr int kManufacturerIdLength = 10;

// True when UNIT holds the code.
bool UnitExists(std::string_view unitCode, db::Connection* connection);

// Inserts one UNIT row. S_OK when the insert was tried (a refusal is logged,
// message 155); E_FAIL for an empty code (message 154).
Result InsertUnitCode(std::string_view unitCode, std::string_view unitDescription, db::Connection* connection,
                      UploadLog& log);

// The id made for a new manufacturer: the first 6 characters of its name and
// the first 4 of the supplier's name, taken as they are.
std::string GeneratedManufacturerId(std::string_view manufacturerName, std::string_view supplierName);

// The generated id made unique by a number: its first characters and the
// number, `width` characters at most ("KessleHolt", 2, 10 give "KessleHol2";
// "IxoHolt", 2, 10 give "IxoHolt2"). Empty when the number's digits leave no
// room.
std::string NumberedManufacturerId(std::string_view generatedId, int number, std::size_t width);

// Finds the manufacturer by name, else inserts it under the generated id, or,
// when a manufacturer of another name holds that id, under the first numbered
// id that is free (message 426). idOut receives the id found or made, or
// stays empty (message 162). Failures of the look-ups are raised.
Result FindOrInsertManufacturer(BoundedText& idOut, std::string_view manufacturerName, std::string_view supplierName,
                                db::Connection* connection, UploadLog& log);

}  // namespace zorvan::articles
