// The registration of the catalog a header describes: the supplier and the
// currency are looked up in the common database, then the catalog is either
// created (CATALOG, CATALOGBYLANGUAGE, CATALOGNODEBYBP, optionally ICON) or
// found already uploaded. Every value is bound; the first-row-only pieces come
// from the connection's dialect.
#include <algorithm>
#include <string>
#include <utility>

#include "base/UploadLog.h"
#include "bmecat/DocumentSource.h"
#include "bmecat/RunValues.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "header/CatalogHeader.h"
#include "header/InsertIcon.h"
#include "header/RegistrationError.h"
#include "header/StoredCatalogName.h"

namespace zorvan::header {
namespace {

// The registration's messages.
constexpr int kVersionMissing = 134;
constexpr int kSupplierUnknown = 135;
constexpr int kOtherLanguagePresent = 136;
constexpr int kAlreadyUploadedBySupplier = 137;
constexpr int kCurrencyUnavailable = 138;
constexpr int kCatalogNotOpened = 139;
constexpr int kCatalogNotInserted = 140;
constexpr int kLanguageRowNotInserted = 141;
constexpr int kPartnerRowNotInserted = 142;
constexpr int kCatalogKeyTooLong = 450;            // element, text, width
constexpr int kCurrencyTakenFromPrice = 460;       // code
constexpr int kCurrencyNotKnown = 461;             // code, code
constexpr int kNoCurrencyAnywhere = 462;
constexpr int kPriceCurrencyTooLong = 463;         // text, width

// The text of a failed statement for the raised failure (never bound values).
std::string Describe(const db::DbError& error) {
  std::string text = error.driverText();
  if (!error.sql().empty()) text += " [" + error.sql() + "]";
  return text;
}

std::string Trimmed(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// "SELECT <first row only><rest>" in the connection's dialect. Without a
// connection the plain text is used; the statement then fails as every
// statement on an absent connection does.
std::string FirstRowQuery(db::Connection* connection, std::string_view rest) {
  if (connection == nullptr) return "SELECT " + std::string(rest);
  const auto& dialect = connection->Dialect();
  return "SELECT " + dialect.FirstRowPrefix() + std::string(rest) + dialect.FirstRowSuffix();
}

const char* OrQuotes(const std::string& text) { return text.empty() ? "''" : text.c_str(); }

// Two runs of the same supplier come one after the other: the second one
// waits here until the first one's transaction has ended. A supplier's
// catalogs share its rows (properties, property groups and the like), which every
// run looks up and inserts where missing; runs side by side would each miss
// the other's uncommitted rows and insert them again. The second run of the
// same catalog then finds it registered. Runs of different suppliers still go
// side by side. The lock is the dialect's; none is needed where the
// transaction already serialises.
void LockRegistration(db::Connection* catalog, std::int32_t partner) {
  if (catalog == nullptr) return;
  const std::string sql = catalog->Dialect().TransactionLock();
  if (sql.empty()) return;
  db::ExecuteStatement(catalog, sql, {"zorvan supplier " + std::to_string(partner)});
}

}  // namespace

void CatalogHeader::RefuseOverlongKeys() {
  const std::pair<const BoundedText*, const char*> keys[] = {{&supplierCatalogId_, "CATALOG_ID"},
                                                              {&catalogVersion_, "CATALOG_VERSION"}};
  for (const auto& [field, element] : keys) {
    if (!field->overlong()) continue;
    const std::string given = field->given();
    log_.WriteMessage(kError, kCatalogKeyTooLong, std::string(element), given, field->capacity());
    values_.runSucceeded = false;
    throw RegistrationError(kCatalogKeyTooLong, FormatText(log_.Messages().Text(kCatalogKeyTooLong),
                                                           std::string(element), given, field->capacity()));
  }
}

void CatalogHeader::TakeFirstPriceCurrency() {
  if (!currency().empty()) return;
  const std::string found = bmecat::FirstPriceCurrency(values_.document);
  if (found.empty()) {
    noCurrencyAnywhere_ = true;
    return;
  }
  if (Utf16Length(found) > static_cast<std::size_t>(std::max(currency_.capacity(), 0))) {
    // Cut, it would name another currency or none: the check refuses it.
    overlongPriceCurrency_ = found;
    return;
  }
  currency_.Assign(found, log_, "CURRENCY");
  log_.WriteMessage(kWarning, kCurrencyTakenFromPrice, currency());
}

void CatalogHeader::ExplainCurrencyRefusal() {
  if (noCurrencyAnywhere_) {
    log_.WriteMessage(kError, kNoCurrencyAnywhere);
  } else if (!overlongPriceCurrency_.empty()) {
    log_.WriteMessage(kError, kPriceCurrencyTooLong, overlongPriceCurrency_, currency_.capacity());
  } else if (!currency().empty()) {
    log_.WriteMessage(kError, kCurrencyNotKnown, currency(), currency());
  }
}

Result CatalogHeader::Save(db::Connection* catalog, db::Connection* common) {
  RefuseOverlongKeys();
  if (catalogVersion().empty()) {
    log_.WriteMessage(kError, kVersionMissing);
    values_.runSucceeded = false;
    throw RegistrationError(kVersionMissing, log_.Messages().Text(kVersionMissing));
  }

  TakeFirstPriceCurrency();
  switch (CheckCatalog(catalog, common)) {
    case kUnknownSupplier: {
      const std::string name = OrQuotes(supplierName());
      const std::string duns = OrQuotes(dunsNumber());
      log_.WriteMessage(kError, kSupplierUnknown, name, duns);
      values_.runSucceeded = false;
      throw RegistrationError(kSupplierUnknown, FormatText(log_.Messages().Text(kSupplierUnknown), name, duns));
    }
    case kOtherLanguage:
      values_.runSucceeded = false;
      log_.WriteMessage(kError, kOtherLanguagePresent);
      throw RegistrationError(kOtherLanguagePresent, log_.Messages().Text(kOtherLanguagePresent));
    case kAlreadyUploaded:
      // Not a failure of the header: an update of this catalog may follow, a
      // second new-catalog transaction is refused by the dispatcher.
      values_.runSucceeded = false;
      values_.catalogAlreadyUploaded = true;
      log_.WriteMessage(kDetail, kAlreadyUploadedBySupplier);
      ReportCatalogNameNotLoaded(catalog, catalogDbId_, supplierCatalogId(), catalogVersion(), catalogName(), log_);
      return S_OK;
    case kUnknownCurrency:
      values_.runSucceeded = false;
      log_.WriteMessage(kError, kCurrencyUnavailable);
      ExplainCurrencyRefusal();
      throw RegistrationError(kCurrencyUnavailable, log_.Messages().Text(kCurrencyUnavailable));
    default:
      break;  // a new catalog
  }

  // The catalog's icon: the header image, or else the first icon there is.
  if (!mimeSource().empty()) {
    iconId_ = InsertIcon(mimeSource(), catalog);
  } else {
    static const db::LookupOf kFirstIcon({"ICON"}, {}, {"ICONID"});
    iconId_ = db::LookupNumber(kFirstIcon, FirstRowQuery(catalog, "ICONID FROM ICON ORDER BY ICONID"), catalog);
  }

  std::unique_ptr<db::Recordset> row;
  try {
    row = db::OpenInsertRecordset(catalog, "CATALOG");
  } catch (const db::DbError& error) {
    log_.WriteMessage(kError, kCatalogNotOpened);
    throw RegistrationError(kCatalogNotOpened, log_.Messages().Text(kCatalogNotOpened) + " " + Describe(error));
  }
  try {
    db::SetFieldValue(*row, "CATALOGNAME", catalogName());
    db::SetFieldValue(*row, "SUPPLIERCATALOGID", supplierCatalogId());
    db::SetFieldValue(*row, "VERSION", catalogVersion());
    // The catalog is described by its supplier's name.
    db::SetFieldValue(*row, "CATALOGDESCRIPTION", supplierName());
    if (!userDefinedExtension().empty()) db::SetFieldValue(*row, "USERDEFINEDEXTENSION", userDefinedExtension());
    if (iconId_ != -1) db::SetFieldValue(*row, "ICONID", std::int64_t{iconId_});
    db::UpdateRecordset(*row);
    catalogDbId_ = static_cast<std::int32_t>(db::AsInteger(db::GetFieldValue(*row, "CATALOGID"), 0));
    db::CloseRecordset(*row);
  } catch (const db::DbError& error) {
    log_.WriteMessage(kError, kCatalogNotInserted);
    throw RegistrationError(kCatalogNotInserted, log_.Messages().Text(kCatalogNotInserted) + " " + Describe(error));
  }

  if (Failed(InsertCatalogByLanguage(catalog))) {
    log_.WriteMessage(kError, kLanguageRowNotInserted);
    throw RegistrationError(kLanguageRowNotInserted, log_.Messages().Text(kLanguageRowNotInserted) + " " + lastFailure_);
  }
  if (Failed(InsertCatalogByPartner(catalog))) {
    log_.WriteMessage(kError, kPartnerRowNotInserted);
    throw RegistrationError(kPartnerRowNotInserted, log_.Messages().Text(kPartnerRowNotInserted) + " " + lastFailure_);
  }
  values_.catalogCreated = bmecat::CatalogIdentity{supplierCatalogId(), catalogVersion(), language()};
  return S_OK;
}

int CatalogHeader::CheckCatalog(db::Connection* catalog, db::Connection* common) {
  const std::int32_t partner = FindBusinessPartner(common);
  if (partner == -1) return kUnknownSupplier;
  if (CheckCurrency(common) == kUnknownCurrency) return kUnknownCurrency;
  businessPartnerId_ = partner;
  LockRegistration(catalog, partner);

  // A catalog of this supplier with the same supplier catalog id that has
  // either the same version (in any language) or another language.
  const std::string sql = FirstRowQuery(
      catalog,
      "CATALOG.CATALOGID, LANGUAGEID FROM CATALOG,CATALOGBYLANGUAGE,CATALOGNODEBYBP WHERE "
      " SUPPLIERCATALOGID=? AND ( VERSION =? OR LANGUAGEID !=?)"
      " AND CATALOGBYLANGUAGE.CATALOGID = CATALOG.CATALOGID "
      " AND CATALOGNODEBYBP.CATALOGID = CATALOG.CATALOGID "
      " AND CATALOGNODEBYBP.NODEID IS NULL "
      " AND CATALOGNODEBYBP.BUSINESSPARTNERID =?");
  static const db::LookupOf kRegistered({"CATALOG", "CATALOGBYLANGUAGE", "CATALOGNODEBYBP"});
  const db::ResultSet found = db::Select(
      catalog, kRegistered, sql, {supplierCatalogId(), catalogVersion(), language(), std::int64_t{businessPartnerId_}});
  if (found.empty()) return kNewCatalog;

  const auto& first = found.rows.front();
  catalogDbId_ = static_cast<std::int32_t>(db::AsInteger(first.at(0), 0));
  return Trimmed(db::AsText(first.at(1))) == language() ? kAlreadyUploaded : kOtherLanguage;
}

std::int32_t CatalogHeader::FindBusinessPartner(db::Connection* common) {
  // By DUNS number, then by the buyer's partner id, then by name as the last resort.
  static const db::LookupOf kByDuns({"BUSINESSPARTNER"}, {"DUNSNUMBER"}, {"BUSINESSPARTNERID"});
  static const db::LookupOf kById({"BUSINESSPARTNER"}, {"BUSINESSPARTNERID"}, {"BUSINESSPARTNERID"});
  static const db::LookupOf kByName({"BUSINESSPARTNER"}, {"NAME"}, {"BUSINESSPARTNERID"});
  std::int32_t partner = -1;
  if (!dunsNumber().empty())
    partner = db::LookupNumber(kByDuns, "SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE DUNSNUMBER = ?", common,
                               {dunsNumber()});
  if (partner == -1 && buyerPartnerId_ != 0)
    partner = db::LookupNumber(kById, "SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = ?",
                               common, {std::int64_t{buyerPartnerId_}});
  if (partner == -1 && !supplierName().empty())
    partner = db::LookupNumber(kByName, "SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE BUSINESSPARTNER.NAME = ?",
                               common, {supplierName()});
  return partner;
}

int CatalogHeader::CheckCurrency(db::Connection* common) {
  if (currency().empty()) return kUnknownCurrency;
  static const db::LookupOf kCurrency({"CURRENCY"}, {"CURRENCYCODE"}, {"CURRENCYCODE"});
  const std::string found =
      db::LookupText(kCurrency, "SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYCODE = ?", common, {currency()});
  return found.empty() ? kUnknownCurrency : 0;
}

Result CatalogHeader::InsertCatalogByLanguage(db::Connection* catalog) {
  try {
    static const db::InsertOf kLanguage("CATALOGBYLANGUAGE", {"CATALOGID", "LANGUAGEID"});
    db::Write(catalog, kLanguage, {std::int64_t{catalogDbId_}, language()});
  } catch (const db::DbError& error) {
    lastFailure_ = Describe(error);
    return E_FAIL;
  }
  return S_OK;
}

Result CatalogHeader::InsertCatalogByPartner(db::Connection* catalog) {
  // NODEID stays null: the row ties the whole catalog to its supplier.
  try {
    static const db::InsertOf kPartner("CATALOGNODEBYBP", {"CATALOGID", "BUSINESSPARTNERID"});
    db::Write(catalog, kPartner, {std::int64_t{catalogDbId_}, std::int64_t{businessPartnerId_}});
  } catch (const db::DbError& error) {
    lastFailure_ = Describe(error);
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace zorvan::header
