#pragma once
// A document that names a catalog already stored (an update of it) does not
// rename the catalog: a CATALOG_NAME other than the stored one is named in
// the log instead of being dropped in silence.
#include <cstdint>
#include <string>

#include "db/Connection.h"

namespace zorvan {
class UploadLog;
}

namespace zorvan::header {

void ReportCatalogNameNotLoaded(db::Connection* catalog, std::int32_t catalogDbId, const std::string& supplierCatalogId,
                                const std::string& catalogVersion, const std::string& documentName, UploadLog& log);

}  // namespace zorvan::header
