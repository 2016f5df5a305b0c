#pragma once
// The program-wide objects of one run, built around a fresh catalog database
// with the real schema, for driving section readers and writers in-process:
// the real section store, dispatcher, libxml2 parser and SQL layer.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/Messages.h"
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/Dispatcher.h"
#include "bmecat/DocumentReader.h"
#include "bmecat/RunContext.h"
#include "bmecat/RunValues.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "db/SqlLayer.h"
#include "header/CatalogHeader.h"
#include "server/Schema.h"
#include "support/Backends.h"
#include "support/ScratchFolder.h"

namespace zorvan::testsupport {

class WriterHarness {
 public:
  explicit WriterHarness(TestBackend backend)
      : database_(backend), connection_(database_.Connect()), messages_(Language::English), log_(messages_) {
    server::CreateSchema(*connection_, server::DatabasePart::Catalog);
    logPath_ = folder_.File("run.log");
    log_.Open(logPath_, false, 2);
    for (const char* table : {"CATALOG", "CATALOGBYLANGUAGE", "PROPERTYGROUP", "PROPERTY", "PROPSBYPROPGROUP",
                              "CATALOGNODE", "PRODUCTCATEGORY"})
      db::ReadTableColumns(table, *connection_, sizes_, log_);
    // The common database's widths the header needs.
    sizes_.Add("BUSINESSPARTNER.NAME", 100);
    sizes_.Add("BUSINESSPARTNER.DUNSNUMBER", 13);
    sizes_.Add("CURRENCY.CURRENCYCODE", 3);
    slots_.catalog = connection_.get();
    store_.SetFactory(bmecat::kHeaderKind, [this](db::ColumnSizes& sizes) -> std::unique_ptr<bmecat::PendingObject> {
      return std::make_unique<header::CatalogHeader>(log_, values_, header::HeaderWidths::From(sizes));
    });
  }

  ~WriterHarness() { log_.Close(); }

  bmecat::RunContext& context() { return context_; }
  bmecat::CatalogStore& store() { return store_; }
  bmecat::RunValues& values() { return values_; }
  UploadLog& log() { return log_; }
  db::Connection& connection() { return *connection_; }

  // Registers a catalog for a supplier the way the header's registration
  // leaves it: a CATALOG row and a header holding its ids.
  header::CatalogHeader& RegisterCatalog(const std::string& supplierName, std::int32_t partnerId,
                                         const std::string& catalogId = "CAT-1", const std::string& version = "1",
                                         std::int32_t iconId = -1) {
    db::ExecuteStatement(connection_.get(), "INSERT INTO CATALOG (SUPPLIERCATALOGID, VERSION, CATALOGNAME) VALUES (?, ?, ?)",
                         {catalogId, version, std::string("Test catalog")});
    const std::int32_t catalogDbId = db::LookupNumber(
        "SELECT CATALOGID FROM CATALOG WHERE SUPPLIERCATALOGID = ? AND VERSION = ?", connection_.get(), {catalogId, version});
    store_.CreateSectionObjects(bmecat::kHeaderKind);  // a fresh header for each catalog
    header::CatalogHeader* header = header::GetCatalogHeader(store_);
    const bmecat::AttributeTable none;
    header->SetValue("SUPPLIER_NAME", supplierName, none);
    header->SetValue("CATALOG_ID", catalogId, none);
    header->SetValue("CATALOG_VERSION", version, none);
    header->SetRegisteredIds(catalogDbId, partnerId, iconId);
    return *header;
  }

  // Parses a document held in memory with the real parser and dispatcher.
  bool Parse(std::string_view document, bmecat::SectionReaders readers) {
    bmecat::Dispatcher dispatcher(context_, readers);
    return bmecat::ParseMemory(document, &dispatcher, log_);
  }

  // Takes a table away, so that every statement on it fails.
  void DropTable(const std::string& table) {
    const bool postgres = testsupport::IsPostgres(database_.backend());
    db::ExecuteStatement(connection_.get(), "DROP TABLE " + table + (postgres ? " CASCADE" : ""));
  }

  std::int64_t Count(const std::string& sql, const db::Params& params = {}) {
    return db::AsInteger(db::ExecuteStatement(connection_.get(), sql, params).rows.at(0).at(0));
  }

  std::string LogText() const { return ReadFile(logPath_); }

  // How many log lines hold `needle`.
  int LogLinesWith(std::string_view needle) const {
    std::istringstream lines(LogText());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.find(needle) != std::string::npos) ++count;
    return count;
  }

 private:
  ScratchDatabase database_;
  std::unique_ptr<db::Connection> connection_;
  ScratchFolder folder_{"zorvan-writers-"};
  std::string logPath_;
  MessageTable messages_;
  UploadLog log_;
  db::ColumnSizes sizes_;
  db::ConnectionSlots slots_;
  bmecat::CatalogStore store_{sizes_, slots_};
  bmecat::DispatchState dispatch_;
  bmecat::RunValues values_;
  bmecat::RunContext context_{log_, store_, dispatch_, values_, sizes_, slots_};
};

// Drives a section reader with events, as the dispatcher hands them over.
class EventFeeder {
 public:
  explicit EventFeeder(bmecat::SectionReader& reader) : reader_(reader) {}
  void Start(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
    bmecat::Attributes list;
    for (const auto& [key, value] : attributes) list.Add(key, value);
    reader_.OnEvent(name, &list, bmecat::EventKind::StartElement);
  }
  void Text(std::string_view text) { reader_.OnEvent(text, nullptr, bmecat::EventKind::Characters); }
  void End(std::string_view name) { reader_.OnEvent(name, nullptr, bmecat::EventKind::EndElement); }
  // <name>text</name>
  void Element(std::string_view name, std::string_view text) {
    Start(name);
    Text(text);
    End(name);
  }

 private:
  bmecat::SectionReader& reader_;
};

}  // namespace zorvan::testsupport
