/*
 * Turns a finished run's RunReport into JSON text and puts that text in a file. WriteReportFile
 * calls ReportAsJson, which builds one object per entry through EntryJson and takes the outcome's
 * word from ReportOutcomeName. The JSON type keeps keys in the order they are inserted, so the
 * order of the statements here is the order in the output.
 */
#include "run/RunReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/UploadLog.h"

namespace zorvan {

namespace {

using Json = nlohmann::ordered_json;

// Two words only: any level other than kError comes out as "warning".
const char* LevelName(int level) { return level == kError ? "error" : "warning"; }

Json EntryJson(const ReportEntry& entry) {
  Json item = {{"record", entry.record}};
  // The keys the record has: an article its SUPPLIER_AID, a group its
  // GROUP_ID, a placement both. null where the document gave none yet.
  const bool article = entry.record == "ARTICLE" || entry.record == "ARTICLE_TO_CATALOGGROUP_MAP";
  const bool group = entry.record == "CATALOG_STRUCTURE" || entry.record == "ARTICLE_TO_CATALOGGROUP_MAP";
  // A record of any other kind gets neither key, so an absent key differs from a null one. Both
  // branches are wrapped in Json because the conditional needs one common type.
  if (article) item["SUPPLIER_AID"] = entry.supplierAid.empty() ? Json(nullptr) : Json(entry.supplierAid);
  if (group) item["GROUP_ID"] = entry.groupId.empty() ? Json(nullptr) : Json(entry.groupId);
  item["element"] = entry.element;
  item["level"] = LevelName(entry.level);
  item["message"] = entry.message;
  item["text"] = entry.text;
  item["line"] = entry.line;
  return item;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

const char* ReportOutcomeName(ReportOutcome outcome) {
  switch (outcome) {
    case ReportOutcome::Refused: return "refused";
    case ReportOutcome::Committed: return "committed";
    case ReportOutcome::RolledBack: return "rolled_back";
    case ReportOutcome::CommitUnknown: return "commit_unknown";
    case ReportOutcome::DryRun: return "dry_run";
    case ReportOutcome::DryRunRolledBack: return "dry_run_rolled_back";
    case ReportOutcome::ValidationFailed: return "validation_failed";
    case ReportOutcome::Valid: return "valid";
  }
  // Reached only by a value outside the enumerators; without a default label the compiler can warn
  // when a new one is not handled.
  return "refused";
}

std::string ReportAsJson(const RunReport& report) {
  const bmecat::RunCounters& c = report.counts;
  Json entries = Json::array();
  for (const ReportEntry& entry : report.entries) entries.push_back(EntryJson(entry));
  const Json json = {
      {"program", "zorvan"},
      {"version", report.version},
      {"catalogFile", report.catalogFile},
      {"outcome", ReportOutcomeName(report.outcome)},
      {"dryRun", report.dryRun},
      {"reason", report.reason.empty() ? Json(nullptr) : Json(report.reason)},
      {"counts",
       {{"articlesInserted", c.articlesInserted},
        {"articlesUpdated", c.articlesUpdated},
        {"articlesDeleted", c.articlesDeleted},
        {"articlesSkipped", c.articlesSkipped},
        {"articlesDisabled", c.articlesDisabled},
        {"pricesWritten", c.pricesWritten},
        {"placementsWritten", c.placementsWritten},
        {"groupsWritten", c.groupsWritten}}},
      {"entries", std::move(entries)},
  };
  // The strict default handler would throw on invalid UTF-8, and the report would be lost.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool WriteReportFile(const std::string& path, const RunReport& report, std::string& error) {
  // Built before the file is opened, since "wb" empties an existing file at once.
  const std::string text = ReportAsJson(report);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  // The flush brings out errors of buffered bytes while errno can still be read, before the
  // deleter closes the file.
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // release() gives up ownership first, otherwise the deleter would close the same stream again;
  // closing can itself report a failed write.
  if (std::fclose(file.release()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace zorvan
