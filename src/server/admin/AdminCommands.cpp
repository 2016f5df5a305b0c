/*
 * Carries out one parsed zorvan-admin command and turns its outcome into an exit status. Run picks
 * the handler, which opens the databases it needs, works on them inside Guard and prints through
 * Say or Complain. Apart from init, the handlers that use a database take its connection string
 * from the configuration store. Failures met in the helpers are reported on the spot and then
 * thrown as Reported, which Run turns into the status, so handlers need no error checks after
 * those calls.
 */
#include "AdminCommands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "db/Connection.h"
#include "db/ConnectionLost.h"
#include "db/DbError.h"
#include "db/PqLibrary.h"
#include "db/TimeoutSettings.h"
#include "server/CatalogRemoval.h"
#include "server/CatalogSummary.h"
#include "server/CatalogsJson.h"
#include "server/ConfigStore.h"
#include "server/Currencies.h"
#include "server/Dump.h"
#include "server/Partners.h"
#include "server/Schema.h"
#include "server/StoreSettings.h"

namespace zorvan::server::admin {
namespace {

// Ids of texts in the message table, looked up by Say and Complain. Each has to match the table's
// entry, including the values its text takes.
constexpr int kStoreExists = 253;
constexpr int kStoreWritten = 254;
constexpr int kSchemaCreated = 255;
constexpr int kStoreNotWritten = 256;
constexpr int kNoStore = 257;
constexpr int kNoConnectionString = 258;
constexpr int kCannotConnect = 259;
constexpr int kLibpqUnavailable = 770;
constexpr int kDatabaseFailure = 260;
constexpr int kPartnerAdded = 261;
constexpr int kCurrencyAdded = 262;
constexpr int kCurrencyExists = 263;
constexpr int kCurrenciesSeeded = 266;
constexpr int kCatalogHeading = 267;
constexpr int kNoCatalogs = 268;
constexpr int kFolderNotMade = 269;
constexpr int kPartnerIdTaken = 271;
constexpr int kSchemaKept = 272;
constexpr int kPartnerHeading = 273;
constexpr int kNoPartners = 274;
constexpr int kVersionLine = 545;
constexpr int kNoSuchCatalog = 546;
constexpr int kCatalogRemoved = 547;
constexpr int kCannotReadConnectionString = 567;
constexpr int kBadTimeoutSetting = 643;
constexpr int kStatementTimeoutLine = 646;
constexpr int kCommitTimeoutLine = 647;
constexpr int kDefaultMark = 648;
constexpr int kNoLimitMark = 649;

// A failure already reported to the user; carries the exit status.
struct Reported {
  int exitCode;
};

class Admin {
 public:
  // Keeps references only, so the table and both streams must outlive the object.
  Admin(const MessageTable& messages, std::ostream& out, std::ostream& err)
      : messages_(messages), out_(out), err_(err) {}

  template <typename... Args>
  void Say(int id, const Args&... values) {
    // Results go to the out stream and complaints to the err stream, so that output meant for
    // scripts stays free of error text.
    out_ << FormatText(messages_.Text(id), values...) << "\n";
  }
  template <typename... Args>
  void Complain(int id, const Args&... values) {
    err_ << "zorvan-admin: " << FormatText(messages_.Text(id), values...) << "\n";
  }

  // Only Reported is caught here, so a database exception must be turned into one by Connect or
  // Guard before it gets this far.
  int Run(const AdminCommand& command) {
    try {
      switch (command.kind) {
        case CommandKind::Help:
          // A ready text wins; otherwise the command's own help message is shown, or message 250
          // when it names none.
          if (!command.helpText.empty()) {
            out_ << command.helpText;
          } else {
            Say(command.helpMessage != 0 ? command.helpMessage : 250);
          }
          return kExitOk;
        case CommandKind::Version:
          Say(kVersionLine, std::string(ZORVAN_VERSION));
          return kExitOk;
        case CommandKind::CatalogRemove: return CatalogRemove(command);
        case CommandKind::Init: return Init(command);
        case CommandKind::PartnerAdd: return PartnerAdd(command);
        case CommandKind::PartnerList: return PartnerList();
        case CommandKind::CurrencyAdd: return CurrencyAdd(command);
        case CommandKind::Dump: return Dump(command);
        case CommandKind::Catalogs: return Catalogs(command);
        case CommandKind::Timeouts: return Timeouts(command);
      }
    } catch (const Reported& reported) {
      return reported.exitCode;
    }
    // Reached only when the kind matches none of the cases above.
    return kExitUsage;
  }

 private:
  // Opens a database; a failure is reported without the connection string.
  // Only init creates a missing SQLite file; the other commands need the database there.
  std::unique_ptr<db::Connection> Connect(DatabasePart part, const std::string& connectionString,
                                          bool createIfMissing = false) {
    try {
      db::OpenOptions options;
      options.createIfMissing = createIfMissing;
      auto connection = db::OpenConnection(connectionString, options);
      // A null connection is raised as a DbError, so that it is reported by the handler below like
      // any other failure and callers never get null.
      if (connection == nullptr) throw db::DbError(E_FAIL, "", "no connection", "");
      return connection;
    } catch (const db::pq::LibpqUnavailable& missing) {
      // LibpqUnavailable is itself a DbError, so this handler has to come before the general one,
      // which would otherwise take it and drop the second message about the library.
      Complain(kCannotConnect, DatabaseName(part), Describe(missing));
      Complain(kLibpqUnavailable, std::string(db::pq::kLibpqFile), missing.reason());
      throw Reported{kExitFailed};
    } catch (const db::DbError& error) {
      Complain(kCannotConnect, DatabaseName(part), Describe(error));
      throw Reported{kExitFailed};
    }
  }

  // The first line of a file ("-": standard input), the connection string
  // without its line end.
  std::string ConnectionStringFrom(const std::string& file) {
    std::ifstream opened;
    if (file != "-") opened.open(file);
    // Standard input is shared between calls: if both strings are read from "-", the first line is
    // the catalog's and the second the common database's. A named file is opened anew each time
    // and gives its first line.
    std::istream& in = file == "-" ? std::cin : opened;
    std::string line;
    // An input without any line is an error, while a blank first line passes as an empty string.
    if ((file != "-" && !opened.is_open()) || !std::getline(in, line)) {
      Complain(kCannotReadConnectionString, file, std::string(std::strerror(errno != 0 ? errno : EIO)));
      throw Reported{kExitFailed};
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
  }

  static std::string Describe(const db::DbError& error) {
    // The driver's own text is preferred and what() stands in when there is none. With the text
    // "duplicate key" and state 23505 the result is "duplicate key (SQLSTATE 23505)".
    std::string text = error.driverText().empty() ? std::string(error.what()) : error.driverText();
    if (!error.sqlState().empty()) text += " (SQLSTATE " + error.sqlState() + ")";
    return text;
  }

  // Runs `work`, reporting a database failure on `part` as message 260.
  template <typename Work>
  auto Guard(DatabasePart part, Work&& work) {
    try {
      // The result of the work is handed through with its own type, so a handler can return an
      // exit status or a list from inside. A Reported thrown by the work passes untouched.
      return work();
    } catch (const db::DbError& error) {
      Complain(kDatabaseFailure, DatabaseName(part), Describe(error));
      throw Reported{kExitFailed};
    } catch (const db::ConnectionLost& lost) {
      // A lost connection wraps the database error that caused it, and that cause is what the user
      // sees.
      Complain(kDatabaseFailure, DatabaseName(part), Describe(lost.cause()));
      throw Reported{kExitFailed};
    }
  }

  std::string StoredConnectionString(db::Configuration& store, DatabasePart part) {
    auto value = store.GetSetting(kConnectionsSection, part == DatabasePart::Catalog ? kCatalogKey : kCommonKey);
    // GetSetting gives no value for a missing key and for an empty one, so both end here.
    if (!value) {
      Complain(kNoConnectionString, DatabaseName(part));
      throw Reported{kExitFailed};
    }
    return *value;
  }

  // The store is loaded afresh for each connection. createIfMissing keeps its default of false, so
  // a mistyped SQLite path is not answered with a new empty database.
  std::unique_ptr<db::Connection> ConnectFromStore(DatabasePart part) {
    auto store = MakeIniConfiguration();
    if (Failed(store->LoadStore(kStoreName, -1))) {
      Complain(kNoStore);
      throw Reported{kExitFailed};
    }
    return Connect(part, StoredConnectionString(*store, part));
  }

  static std::string DataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') return data;
    const char* home = std::getenv("HOME");
    // With HOME=/home/u this gives /home/u/.local/share; without HOME it is ./.local/share, under
    // the working directory.
    return std::string(home != nullptr && *home != '\0' ? home : ".") + "/.local/share";
  }

  // Goes from the existing-store check through the connection strings, the two schemas and the
  // currencies to the store file, in that order. Running it again on databases that have their
  // schema keeps their tables.
  int Init(const AdminCommand& command) {
    const std::string storePath = DefaultStorePath();
    struct stat info {};
    // Anything at the default path stops init unless it is forced. A store in /etc does not,
    // because only the path about to be written is checked.
    if (::stat(storePath.c_str(), &info) == 0 && !command.force) {
      Complain(kStoreExists, storePath);
      return kExitFailed;
    }
    std::string catalogString;
    std::string commonString;
    // A source for the catalog string calls for one for the common string too: without a direct
    // common string, the common file option is dereferenced unchecked.
    if (command.catalogConnection || command.catalogConnectionFile) {
      catalogString = command.catalogConnection ? *command.catalogConnection
                                                : ConnectionStringFrom(*command.catalogConnectionFile);
      commonString = command.commonConnection ? *command.commonConnection
                                              : ConnectionStringFrom(*command.commonConnectionFile);
    } else {
      // No strings were given, so both databases become SQLite files in the user's data folder,
      // which must exist before SQLite can create a file in it.
      const std::string folder = DataHome() + "/zorvan";
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (ec) {
        Complain(kFolderNotMade, folder, ec.message());
        return kExitFailed;
      }
      catalogString = "sqlite:" + folder + "/lumera.db";
      commonString = "sqlite:" + folder + "/oskarn.db";
    }
    for (const DatabasePart part : {DatabasePart::Catalog, DatabasePart::Common}) {
      auto connection = Connect(part, part == DatabasePart::Catalog ? catalogString : commonString, true);
      Guard(part, [&] {
        // Each part is checked by itself, so an init that stopped after the catalog database can
        // be repeated: that schema is kept and the common one is created.
        if (SchemaPresent(*connection, part)) {
          Say(kSchemaKept, DatabaseName(part));
        } else {
          CreateSchema(*connection, part);
          Say(kSchemaCreated, DatabaseName(part));
        }
        // Runs for a kept schema as well, since seeding adds only the codes that are not there
        // yet.
        if (part == DatabasePart::Common) Say(kCurrenciesSeeded, SeedCurrencies(*connection), DatabaseName(part));
        return 0;
      });
    }
    // The store is written last: a failed init leaves no store naming unusable databases.
    // A store replaced keeps its timeouts.
    const std::vector<std::pair<std::string, std::string>> kept = TimeoutsOfStore(storePath);
    std::string error;
    // WriteIniStore replaces the whole file with the connections section alone, which is why the
    // timeouts were read beforehand and are put back by a second write. That write is tried only
    // if the first one succeeded and there is something to keep.
    if (!WriteIniStore(storePath, catalogString, commonString, error) ||
        (!kept.empty() && !SetStoreSettings(storePath, db::kTimeoutsSection, kept, error))) {
      Complain(kStoreNotWritten, storePath, error);
      return kExitFailed;
    }
    Say(kStoreWritten, storePath);
    return kExitOk;
  }

  // The timeout settings of the store at `path` as written there; none when
  // it is not the store a run reads.
  static std::vector<std::pair<std::string, std::string>> TimeoutsOfStore(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> settings;
    // LoadStore takes no path and reads the first store found. Without this comparison, an init
    // with no store of its own would copy the timeouts of the one in /etc. No store at all
    // compares unequal too.
    if (FindStoreFile() != path) return settings;
    auto store = MakeIniConfiguration();
    if (Failed(store->LoadStore(kStoreName, -1))) return settings;
    for (const char* key : {db::kStatementTimeoutKey, db::kCommitTimeoutKey})
      if (const auto value = store->GetSetting(db::kTimeoutsSection, key)) settings.emplace_back(key, *value);
    return settings;
  }

  // Sets the timeouts given, then shows both as a run will take them.
  int Timeouts(const AdminCommand& command) {
    // The store changed is the one a run reads, which may be the one in /etc, not necessarily the
    // default path.
    const std::optional<std::string> storePath = FindStoreFile();
    if (!storePath) {
      Complain(kNoStore);
      return kExitFailed;
    }
    std::vector<std::pair<std::string, std::string>> values;
    // Each option stands alone: giving one leaves the other setting's line as it is, and giving
    // none skips the write and only shows the values.
    if (command.statementTimeout) values.emplace_back(db::kStatementTimeoutKey, std::to_string(*command.statementTimeout));
    if (command.commitTimeout) values.emplace_back(db::kCommitTimeoutKey, std::to_string(*command.commitTimeout));
    if (!values.empty()) {
      std::string error;
      if (!SetStoreSettings(*storePath, db::kTimeoutsSection, values, error)) {
        Complain(kStoreNotWritten, *storePath, error);
        return kExitFailed;
      }
      Say(kStoreWritten, *storePath);
    }
    // Loaded after the write, so what is shown comes from the file and not from the command line.
    auto store = MakeIniConfiguration();
    if (Failed(store->LoadStore(kStoreName, -1))) {
      Complain(kNoStore);
      return kExitFailed;
    }
    std::vector<db::BadTimeoutSetting> bad;
    // Settings that cannot be used are collected in bad, and the complaint for each names the
    // timeout that applies instead.
    const db::StatementTimeouts timeouts = db::ReadTimeouts(*store, bad);
    for (const db::BadTimeoutSetting& setting : bad) {
      const bool commit = std::string_view(setting.key) == db::kCommitTimeoutKey;
      Complain(kBadTimeoutSetting, std::string(setting.key), setting.value,
               static_cast<long>((commit ? timeouts.commit : timeouts.statement).count()));
    }
    // Picks the note behind a timeout. Zero is tested first and gets the no-limit text wherever it
    // came from; a setting that parses gets no note; one that is absent or does not parse gets the
    // default text.
    const auto mark = [&](const char* key, std::chrono::seconds timeout) {
      if (timeout.count() == 0) return messages_.Text(kNoLimitMark);
      const std::optional<std::string> set = store->GetSetting(db::kTimeoutsSection, key);
      return set && db::ParseTimeoutSeconds(*set) ? std::string() : messages_.Text(kDefaultMark);
    };
    Say(kStatementTimeoutLine, static_cast<long>(timeouts.statement.count()),
        mark(db::kStatementTimeoutKey, timeouts.statement));
    Say(kCommitTimeoutLine, static_cast<long>(timeouts.commit.count()), mark(db::kCommitTimeoutKey, timeouts.commit));
    return kExitOk;
  }

  int PartnerAdd(const AdminCommand& command) {
    auto common = ConnectFromStore(DatabasePart::Common);
    return Guard(DatabasePart::Common, [&] {
      // Asked before the insert so that a taken id gets its own message. Should the id be taken in
      // between, AddPartner raises DbError and Guard reports it.
      if (command.buyerId && PartnerIdTaken(*common, *command.buyerId)) {
        Complain(kPartnerIdTaken, *command.buyerId);
        return kExitFailed;
      }
      const auto id = AddPartner(*common, command.name, command.duns, command.buyerId);
      Say(kPartnerAdded, command.name, id);
      return kExitOk;
    });
  }

  int PartnerList() {
    auto common = ConnectFromStore(DatabasePart::Common);
    // The rows are fetched in full before anything is printed, so a database failure leaves no
    // half list.
    const auto partners = Guard(DatabasePart::Common, [&] { return ListPartners(*common); });
    if (partners.empty()) {
      Say(kNoPartners);
      return kExitOk;
    }
    Say(kPartnerHeading);
    // A partner without a DUNS still gets its last tab, so each line has three fields.
    for (const auto& partner : partners) out_ << partner.id << "\t" << partner.name << "\t" << partner.duns << "\n";
    return kExitOk;
  }

  int CurrencyAdd(const AdminCommand& command) {
    auto common = ConnectFromStore(DatabasePart::Common);
    // False means the code was there already; a database failure does not return here, as Guard
    // throws.
    const bool added = Guard(DatabasePart::Common, [&] { return AddCurrency(*common, command.currencyCode); });
    if (added) {
      Say(kCurrencyAdded, command.currencyCode);
      return kExitOk;
    }
    Complain(kCurrencyExists, command.currencyCode);
    return kExitFailed;
  }

  int Dump(const AdminCommand& command) {
    auto catalog = ConnectFromStore(DatabasePart::Catalog);
    auto common = ConnectFromStore(DatabasePart::Common);
    // The dump is one finished string by the time it is printed, so a failure while reading writes
    // none of it.
    out_ << Guard(DatabasePart::Catalog, [&] { return DumpDatabases(*catalog, *common, command.byKey); });
    return kExitOk;
  }

  int Catalogs(const AdminCommand& command) {
    auto catalog = ConnectFromStore(DatabasePart::Catalog);
    const auto catalogs = Guard(DatabasePart::Catalog, [&] { return ListCatalogs(*catalog); });
    // Tested before the empty case, so a script gets JSON for an empty listing too and not the
    // message meant for people.
    if (command.json) {
      out_ << CatalogsAsJson(catalogs) << "\n";
      return kExitOk;
    }
    if (catalogs.empty()) {
      Say(kNoCatalogs);
      return kExitOk;
    }
    Say(kCatalogHeading);
    for (const auto& c : catalogs) {
      out_ << c.id << "\t" << c.supplierCatalogId << "\t" << c.version << "\t" << c.language << "\t" << c.name << "\t"
           << c.nodes << "\t" << c.products << "\t" << c.prices << "\t" << c.placements << "\n";
    }
    return kExitOk;
  }

  int CatalogRemove(const AdminCommand& command) {
    auto catalog = ConnectFromStore(DatabasePart::Catalog);
    std::string supplierCatalogId;
    std::string version;
    // The catalog's id and version texts are taken before the removal, because the row that holds
    // them is gone afterwards. An unknown id leaves both empty, and the removal below then gives
    // no result.
    for (const auto& c : Guard(DatabasePart::Catalog, [&] { return ListCatalogs(*catalog); }))
      if (c.id == command.catalogId) {
        supplierCatalogId = c.supplierCatalogId;
        version = c.version;
      }
    const auto removed = Guard(DatabasePart::Catalog, [&] { return RemoveCatalog(*catalog, command.catalogId); });
    // An empty result means no such catalog, which is a failure status but not a database error.
    if (!removed) {
      Complain(kNoSuchCatalog, std::to_string(command.catalogId));
      return kExitFailed;
    }
    // Printed only once the removal has returned its counts, so the message never announces one
    // that failed.
    Say(kCatalogRemoved, supplierCatalogId, version, static_cast<int>(command.catalogId),
        static_cast<long>(removed->nodes), static_cast<long>(removed->categories),
        static_cast<long>(removed->placements), static_cast<long>(removed->productsDeleted),
        static_cast<long>(removed->productsDisabled), static_cast<long>(removed->prices),
        static_cast<long>(removed->featureValues), static_cast<long>(removed->references));
    return kExitOk;
  }

  const MessageTable& messages_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int RunAdminCommand(const AdminCommand& command, const MessageTable& messages, std::ostream& out, std::ostream& err) {
  // Each command gets its own Admin, so nothing carries over from one call to the next.
  return Admin(messages, out, err).Run(command);
}

}  // namespace zorvan::server::admin
