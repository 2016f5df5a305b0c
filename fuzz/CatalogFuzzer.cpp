// libFuzzer target: the bytes are read as a catalog document by the real
// parser, dispatcher and section readers, whose writers work on in-memory
// SQLite databases with the catalog server's schema. Every input runs inside
// one transaction that is rolled back afterwards, as a failed upload is, so
// the databases stay the same from one input to the next.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string_view>

#include "articles/Section.h"
#include "base/Messages.h"
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/Dispatcher.h"
#include "bmecat/DocumentReader.h"
#include "bmecat/RunContext.h"
#include "bmecat/RunValues.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "db/Connection.h"
#include "features/Section.h"
#include "groupmap/Section.h"
#include "groups/Section.h"
#include "header/Section.h"
#include "server/Currencies.h"
#include "server/Partners.h"
#include "server/Schema.h"

namespace {

using namespace zorvan;

// What lives for the whole fuzzing session: the message table, a log that
// formats every record (into /dev/null), both databases and their widths.
struct Session {
  MessageTable messages{Language::English};
  UploadLog log{messages};
  std::unique_ptr<db::Connection> catalog;
  std::unique_ptr<db::Connection> common;
  db::ColumnSizes widths;

  Session() {
    log.Open("/dev/null", false, 3);
    db::OpenOptions options;
    options.createIfMissing = true;
    catalog = db::OpenConnection("sqlite::memory:", options);
    common = db::OpenConnection("sqlite::memory:", options);
    server::CreateSchema(*catalog, server::DatabasePart::Catalog);
    server::CreateSchema(*common, server::DatabasePart::Common);
    server::SeedCurrencies(*common);
    // The suppliers of the test documents, so that their headers register.
    server::AddPartner(*common, "Holt Supply", "987654321", std::nullopt);
    server::AddPartner(*common, "ACME", "123456789", std::nullopt);
    server::AddPartner(*common, "Kontorwaren Beispiel GmbH", "314159265", std::nullopt);
    for (const server::TableDef* table : server::TablesOf(server::DatabasePart::Catalog))
      db::ReadTableColumns(table->name, *catalog, widths, log);
    for (const server::TableDef* table : server::TablesOf(server::DatabasePart::Common))
      db::ReadTableColumns(table->name, *common, widths, log);
  }
};

Session& TheSession() {
  static Session session;
  return session;
}

// One upload of the bytes, as the upload driver does it, and its rollback.
void UploadBytes(std::string_view bytes) {
  Session& session = TheSession();
  db::ColumnSizes widths = session.widths;
  db::ConnectionSlots connections{session.catalog.get(), session.common.get()};
  bmecat::CatalogStore store(widths, connections);
  bmecat::DispatchState dispatch;
  bmecat::RunValues values;
  bmecat::RunContext context{session.log, store, dispatch, values, widths, connections};

  session.catalog->Execute(session.catalog->Dialect().BeginTransaction());
  {
    if (auto factory = header::MakeFactory(context)) store.SetFactory(bmecat::kHeaderKind, std::move(factory));
    if (auto factory = features::MakeFactory(context)) store.SetFactory(bmecat::kFeatureSystemKind, std::move(factory));
    if (auto factory = groups::MakeFactory(context)) store.SetFactory(bmecat::kGroupsKind, std::move(factory));
    if (auto factory = articles::MakeFactory(context)) store.SetFactory(bmecat::kArticleKind, std::move(factory));
    if (auto factory = groupmap::MakeFactory(context)) store.SetFactory(bmecat::kGroupMapKind, std::move(factory));
    auto headerReader = header::MakeReader(context);
    auto featureReader = features::MakeReader(context);
    auto groupReader = groups::MakeReader(context);
    auto articleReader = articles::MakeReader(context);
    auto mapReader = groupmap::MakeReader(context);
    bmecat::Dispatcher dispatcher(context, {headerReader.get(), featureReader.get(), groupReader.get(),
                                            articleReader.get(), mapReader.get()});
    try {
      bmecat::ParseMemory(bytes, &dispatcher, session.log);
    } catch (const std::exception&) {
      // A failure that stops the document is an outcome, not a finding; a
      // crash, a leak or undefined behaviour on the way is one.
    }
    values.deferredReferences.clear();
  }
  session.catalog->Execute(session.catalog->Dialect().RollbackTransaction());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UploadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
