/*
 * Builds a catalog query for the tables tied to a given set and folds its answer into one
 * TiedTables. The number in each row's second column links the two, so both must change together.
 */
#include "db/PostgresTiedTables.h"

namespace zorvan::db {

std::string TiedTablesQuery(const std::vector<std::string>& givenTables) {
  std::string given;
  // Names are compared with upper(relname), so they must come in upper case, and at least one is
  // needed: IN () is a syntax error.
  for (const std::string& table : givenTables) {
    if (!given.empty()) given += ", ";
    given += "'" + table + "'";
  }
  // _RETURN is the rule behind every view, so it does not count here.
  const std::string hooked =
      "(EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal) OR "
      "EXISTS (SELECT 1 FROM pg_rewrite r WHERE r.ev_class = c.oid AND r.rulename <> '_RETURN'))";
  const std::string referenced =
      "EXISTS (SELECT 1 FROM pg_constraint k JOIN pg_class o "
      "ON o.oid = CASE WHEN k.conrelid = c.oid THEN k.confrelid ELSE k.conrelid END "
      "WHERE k.contype = 'f' AND (k.conrelid = c.oid OR k.confrelid = c.oid) AND upper(o.relname) IN (" +
      given + "))";
  // 1: a table of those with a trigger or rule; 2: one with a foreign key
  // to or from another of them (or itself).
  return "SELECT upper(c.relname), CASE WHEN upper(c.relname) IN (" + given + ") AND " + hooked +
         " THEN 1 WHEN upper(c.relname) IN (" + given + ") AND " + referenced +
         " THEN 2 ELSE 0 END FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
         "WHERE n.nspname = ANY (current_schemas(false)) AND (c.relkind IN ('v', 'm', 'f') OR " +
         hooked + " OR " + referenced + ")";
}

TiedTables ReadTiedTables(const ResultSet& tied) {
  TiedTables known;
  // These stand unless a row of kind 1 or 2 overturns them.
  known.apart = true;
  known.referToEachOther = false;
  for (const std::vector<Value>& row : tied.rows) {
    if (row.size() < 2) return {};
    known.tables.push_back(AsText(row[0]));
    const std::int64_t kind = AsInteger(row[1], 1);
    if (kind == 1) known.apart = false;
    if (kind == 2) known.referToEachOther = true;
  }
  return known;
}

}  // namespace zorvan::db
