#pragma once
// The catalog header of a run: the catalog's identity (id, version, name,
// language), its supplier, currency, territories, user-defined extension and
// header image, collected by the header section reader. Its Save registers the
// catalog in the database and fills the ids every later writer uses:
// catalogDbId(), businessPartnerId() and iconId().
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/BoundedText.h"
#include "base/Result.h"
#include "bmecat/Attributes.h"
#include "bmecat/MimeImage.h"
#include "bmecat/PendingObject.h"

namespace zorvan {
class UploadLog;
}
namespace zorvan::db {
class ColumnSizes;
class Connection;
}  // namespace zorvan::db
namespace zorvan::bmecat {
class CatalogStore;
struct RunValues;
}  // namespace zorvan::bmecat

namespace zorvan::header {

// Outcome of CheckCatalog.
enum CatalogCheck : int {
  kNewCatalog = 1,            // no catalog of this supplier matches: register it
  kOtherLanguage = 3,         // present for this supplier in another language
  kAlreadyUploaded = 5,       // present in the same version and language
  kUnknownSupplier = 7,       // the supplier is no known business partner
  kUnknownCurrency = 9,       // the currency is missing or not in CURRENCY
};

// Capacity of mimeSource, a fixed field.
inline constexpr int kMimeSourceCapacity = 260;

// The capacities of the bounded text fields, in UTF-16 units.
struct HeaderWidths {
  int language = 0;           // CATALOGBYLANGUAGE.LANGUAGEID
  int supplierCatalogId = 0;  // CATALOG.SUPPLIERCATALOGID
  int catalogVersion = 0;     // CATALOG.VERSION
  int catalogName = 0;        // CATALOG.CATALOGNAME
  int dunsNumber = 0;         // BUSINESSPARTNER.DUNSNUMBER
  int supplierName = 0;       // BUSINESSPARTNER.NAME
  int currency = 0;           // CURRENCY.CURRENCYCODE
  // CATALOG.USERDEFINEDEXTENSION (see bmecat::ExtensionCapacity); widths
  // made without it keep the block whole.
  int userDefinedExtension = BoundedText::kUnlimited;
  // CATALOGPRODUCTPRICE.GROUPBY, which the territories go to; 0 when the
  // column was not read, and a territory is then kept whole.
  int territory = 0;

  // The widths of the columns, looked up in the column-size table.
  static HeaderWidths From(db::ColumnSizes& sizes);
};

class CatalogHeader : public bmecat::PendingObject {
 public:
  // `log` takes the registration's messages and the bounded fields' cut
  // warnings; `values` holds runSucceeded and catalogAlreadyUploaded.
  CatalogHeader(UploadLog& log, bmecat::RunValues& values, const HeaderWidths& widths);
  // Its fields point at its owner_.
  CatalogHeader(const CatalogHeader&) = delete;
  CatalogHeader& operator=(const CatalogHeader&) = delete;

  // Stores one trimmed piece of an element's text. `attributes` are those of
  // the current element as the reader recorded them (only for SUPPLIER_ID).
  void SetValue(std::string_view elementName, std::string_view text, const bmecat::AttributeTable& attributes);
  // Names a text no column takes in the log.
  void NoteUnloaded(std::string_view elementName, std::string_view text);
  // A MIME_SOURCE ends: the header's image is the first one.
  void EndMimeSource() { image_.EndSource(mimeSource_); }

  // The registration: finds the supplier and the currency, then registers a
  // new catalog or finds it already uploaded. Raises for every refusal and
  // database failure (the run then rolls back); returns S_OK otherwise.
  Result Save(db::Connection* catalog, db::Connection* common) override;

  // The steps of the registration, each usable alone.
  int CheckCatalog(db::Connection* catalog, db::Connection* common);
  std::int32_t FindBusinessPartner(db::Connection* common);  // -1 when not found
  int CheckCurrency(db::Connection* common);                 // 0 known, 9 otherwise
  // Without a CURRENCY in the header: takes the currency of the document's
  // first PRICE_CURRENCY (a first look through the document), with a warning.
  void TakeFirstPriceCurrency();
  Result InsertCatalogByLanguage(db::Connection* catalog);
  Result InsertCatalogByPartner(db::Connection* catalog);

  // Read access for the writers of the later sections.
  const std::string& language() const { return language_.str(); }
  const std::string& supplierCatalogId() const { return supplierCatalogId_.str(); }
  const std::string& catalogVersion() const { return catalogVersion_.str(); }
  const std::string& catalogName() const { return catalogName_.str(); }
  const std::string& currency() const { return currency_.str(); }
  std::int32_t catalogDbId() const { return catalogDbId_; }
  std::int32_t iconId() const { return iconId_; }  // -1: the catalog has no icon
  const std::vector<std::string>& territories() const { return territories_; }
  // An independent copy of the territories, which the caller owns.
  std::vector<std::string> GetTerritories() const { return territories_; }
  // The USER_DEFINED_EXTENSIONS block's content as XML text.
  const std::string& userDefinedExtension() const { return userDefinedExtension_.str(); }
  BoundedText& userDefinedExtensionText() { return userDefinedExtension_; }
  const std::string& dunsNumber() const { return dunsNumber_.str(); }
  std::int32_t buyerPartnerId() const { return buyerPartnerId_; }
  std::int32_t businessPartnerId() const { return businessPartnerId_; }
  const std::string& supplierName() const { return supplierName_.str(); }
  bool mimeIsImage() const { return image_.isImage(); }
  const std::string& mimeSource() const { return mimeSource_.str(); }

  // Sets the ids the registration fills, for code that needs a registered
  // header without running the registration (the writers' tests).
  void SetRegisteredIds(std::int32_t catalogDbId, std::int32_t businessPartnerId, std::int32_t iconId);

 private:
  // Refuses the run when CATALOG_ID or CATALOG_VERSION is longer than its
  // column: a cut key would stand for another catalog.
  void RefuseOverlongKeys();
  // The second line of message 138: which currency is missing and what to do.
  void ExplainCurrencyRefusal();

  UploadLog& log_;
  bmecat::RunValues& values_;
  // Names the header in the line that follows a cut warning.
  FieldOwner owner_;
  int territoryWidth_ = 0;
  // The header gave no currency and none was found in the document.
  bool noCurrencyAnywhere_ = false;
  // The first PRICE_CURRENCY, when it is longer than a currency code can be.
  std::string overlongPriceCurrency_;

  BoundedText language_;
  BoundedText supplierCatalogId_;
  BoundedText catalogVersion_;
  BoundedText catalogName_;
  BoundedText currency_;
  std::int32_t catalogDbId_ = 0;
  std::int32_t iconId_ = 0;
  std::vector<std::string> territories_;
  BoundedText userDefinedExtension_;
  BoundedText dunsNumber_;
  std::int32_t buyerPartnerId_ = 0;
  std::int32_t businessPartnerId_ = 0;
  BoundedText supplierName_;
  // The first image's source; later images are logged, not stored.
  bmecat::FirstImage image_;
  BoundedText mimeSource_;
  // The database's description of the last failed CATALOGBYLANGUAGE or
  // CATALOGNODEBYBP insert, for the raised failure.
  std::string lastFailure_;
};

// The run's catalog header in the store, or nullptr before HEADER (or when
// the document has none).
CatalogHeader* GetCatalogHeader(bmecat::CatalogStore& store);
const CatalogHeader* GetCatalogHeader(const bmecat::CatalogStore& store);

}  // namespace zorvan::header
