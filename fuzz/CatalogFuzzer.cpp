// libFuzzer target: the bytes are read as a catalog document by the program's
// own upload wiring (Program::ReadDocument: the run context, the store's
// factories, the section readers, the dispatcher and the real libxml2
// parser), whose writers work on in-memory SQLite databases with the catalog
// server's schema. Every input is a fresh run inside one transaction that is
// rolled back afterwards, as a failed upload is, so the databases are the same
// for every input and the schema is made only once.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Messages.h"
#include "base/UploadLog.h"
#include "db/ColumnSizes.h"
#include "db/Connection.h"
#include "run/Program.h"
#include "server/Currencies.h"
#include "server/Partners.h"
#include "server/Schema.h"
#include "ui/ConsoleToolkit.h"

namespace {

using namespace zorvan;

// The suppliers of the real documents and the test fixtures, so that their
// headers register and the writers of the later sections run.
struct KnownSupplier {
  const char* name;
  const char* duns;
  std::optional<std::int64_t> id;
};
constexpr KnownSupplier kSuppliers[] = {
    {"ACME", "123456789", std::nullopt},
    {"Holt Supply", "987654321", std::nullopt},
    {"Kontorwaren Beispiel GmbH", "314159265", std::nullopt},
    {"Buyer 4711", "", 4711},
    {"Contorion GmbH", "", std::nullopt},
    {"Fasteners Inc", "", std::nullopt},
    {"Fixture Supplier", "", std::nullopt},
    {"KS Tools", "", std::nullopt},
    {"Paper & Pens Ltd", "", std::nullopt},
    {"Schraubenwerk Muster GmbH (Example)", "", std::nullopt},
    {"Supplier 1", "", std::nullopt},
    {"SupplyCo Ltd.", "", std::nullopt},
    {"Test Supplier", "", std::nullopt},
    {"Universitaet GH Essen", "", std::nullopt},
    {"fischerwerke_de", "", std::nullopt},
};

// What lives for the whole fuzzing session: both databases with the schema,
// partners and currencies, and their column widths, read once.
struct Session {
  MessageTable messages{Language::English};
  UploadLog setupLog{messages};
  std::unique_ptr<db::Connection> catalog;
  std::unique_ptr<db::Connection> common;
  db::ColumnSizes widths;

  Session() {
    db::OpenOptions options;
    options.createIfMissing = true;
    catalog = db::OpenConnection("sqlite::memory:", options);
    common = db::OpenConnection("sqlite::memory:", options);
    server::CreateSchema(*catalog, server::DatabasePart::Catalog);
    server::CreateSchema(*common, server::DatabasePart::Common);
    server::SeedCurrencies(*common);
    for (const KnownSupplier& supplier : kSuppliers)
      server::AddPartner(*common, supplier.name, supplier.duns, supplier.id);
    for (const server::TableDef* table : server::TablesOf(server::DatabasePart::Catalog))
      db::ReadTableColumns(table->name, *catalog, widths, setupLog);
    for (const server::TableDef* table : server::TablesOf(server::DatabasePart::Common))
      db::ReadTableColumns(table->name, *common, widths, setupLog);
  }
};

Session& TheSession() {
  static Session session;
  return session;
}

// One upload of the bytes by a fresh program object, and its rollback.
void UploadBytes(std::string_view bytes) {
  Session& session = TheSession();
  Program program(Language::English,
                  [](const MessageTable& messages) { return std::make_unique<ui::ConsoleToolkit>(messages); });
  // Every record is formatted and converted as in a run with the most
  // detailed log; the text itself is not wanted.
  program.Log().Open("/dev/null", false, 3);

  db::Connection& catalog = *session.catalog;
  catalog.Execute(catalog.Dialect().BeginTransaction());
  try {
    program.ReadDocument(bytes, db::ConnectionSlots{session.catalog.get(), session.common.get()}, session.widths);
  } catch (const std::exception&) {
    // A failure that stops the document is an outcome, not a finding; a
    // crash, a leak or undefined behaviour on the way is one.
  }
  catalog.Execute(catalog.Dialect().RollbackTransaction());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UploadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
