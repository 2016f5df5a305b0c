#include "db/PostgresTiedTables.h"
#include "db/PqConnection.h"

namespace zorvan::db::pq {

// The refresh is the optimised run's only.
void PqBackend::BeforeStatement(std::string_view sql, const Request* request, bool caching, LayerAccess& layer) {
  statistics_.BeforeStatement(sql, request, caching && optimize_, Unguarded(), layer);
}

void PqBackend::AfterStatement(std::string_view sql, const Request* request, const Params& params, bool caching) {
  static_cast<void>(params);
  statistics_.AfterStatement(sql, request, caching && optimize_, inTransaction_);
}

// Asked before each transaction begins: outside one, a refused look-up
// changes nothing, and nothing known keeps every statement taking the
// held rows.
TiedTables PqBackend::LearnTiedTables(const std::vector<std::string>& givenTables) {
  try {
    Settle();
    ResultSet tied;
    session_.Run(TiedTablesQuery(givenTables), {}, 0, &tied, false);
    return ReadTiedTables(tied);
  } catch (const DbError&) {
    return {};
  }
}

std::string PqBackend::ReportedName(std::string_view column) const { return PostgresIdentities::ReportedName(column); }

std::optional<std::int64_t> PqBackend::NextIdentity(const std::string& table, const std::string& column,
                                                    LayerAccess& layer) {
  return identities_.Next(table, column, layer);
}

}  // namespace zorvan::db::pq
