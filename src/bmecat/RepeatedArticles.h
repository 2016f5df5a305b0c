#pragma once
// A new catalog that gives one SUPPLIER_AID in several ARTICLE elements makes
// a product for each; updates, deletes, placements and references then find
// only one of them. The end of the document names each such article.
#include "bmecat/RunValues.h"

namespace zorvan {
class UploadLog;
}
namespace zorvan::db {
class Connection;
}

namespace zorvan::bmecat {

// One look-up over the products this run made, by their range of ids.
void ReportRepeatedArticles(const RunValues& values, db::Connection* catalog, UploadLog& log);

}  // namespace zorvan::bmecat
