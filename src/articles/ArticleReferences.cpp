#include "articles/ArticleReferences.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "articles/ArticleRecord.h"
#include "articles/ArticleReference.h"
#include "articles/ProductWriters.h"
#include "articles/ReferenceToUnplaced.h"
#include "base/UploadLog.h"
#include "bmecat/DeferredReference.h"
#include "bmecat/RunValues.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

constexpr int kSelfReference = 490;
constexpr int kReferenceUnresolved = 491;
constexpr int kReferenceWithoutCatalog = 492;

const db::SqlDialect& DialectOf(db::Connection* connection) {
  if (!connection) throw db::DbError(E_POINTER, "", "no catalog connection", "");
  return connection->Dialect();
}

// The texts a waiting reference is kept as: the reference's three, the
// referring article's SUPPLIER_AID and the line of its start tag (decimal,
// so that what the end of the document says of the reference names the
// article), then the products its article's other references were written
// for (decimal), so that the end of the document writes none of them twice.
constexpr std::size_t kArtIdTo = 0, kCatalogId = 1, kCatalogVersion = 2, kReferringPart = 3, kReferringLine = 4,
                      kWrittenIds = 5;

// What the references deferred under one catalog header share: the scope as
// it was when they were read. Each reference waits as its texts only. The
// references of one product come back one after the other (the store gives
// them in product order), so the products written for the product being
// resolved are known here.
class DeferredArticleReferences : public bmecat::DeferredReferenceKind {
 public:
  explicit DeferredArticleReferences(ReferenceScope scope) : scope_(std::move(scope)) {}

  void Resolve(std::int32_t referringProductId, const bmecat::DeferredReferenceTexts& texts,
               db::Connection* catalog) override {
    if (texts.size() < kWrittenIds) return;
    if (!resolving_ || referringProductId != productId_) {
      resolving_ = true;
      productId_ = referringProductId;
      written_.clear();
      for (std::size_t i = kWrittenIds; i < texts.size(); ++i)
        written_.push_back(static_cast<std::int32_t>(std::strtol(texts[i].c_str(), nullptr, 10)));
    }
    ArticleReference reference;
    // What is said of the reference names the referring article.
    std::optional<ScopedRecord> named;
    if (scope_.log) {
      const int line = static_cast<int>(std::strtol(texts[kReferringLine].c_str(), nullptr, 10));
      named.emplace(*scope_.log, RecordContext{kArticleRecordElement, texts[kReferringPart], {}, line});
      // The texts were cut to their capacity when read: set again they log nothing.
      reference.SetText("ART_ID_TO", texts[kArtIdTo], *scope_.log);
      reference.SetText("CATALOG_ID", texts[kCatalogId], *scope_.log);
      reference.SetText("CATALOG_VERSION", texts[kCatalogVersion], *scope_.log);
    }
    WriteWaitingReference(scope_, texts[kReferringPart], reference, referringProductId, catalog, written_);
  }

  bool SameAs(const bmecat::DeferredReferenceKind& other) const override {
    const auto* same = dynamic_cast<const DeferredArticleReferences*>(&other);
    return same && same->scope_.catalogName == scope_.catalogName &&
           same->scope_.catalogVersion == scope_.catalogVersion && same->scope_.catalogDbId == scope_.catalogDbId &&
           same->scope_.businessPartnerId == scope_.businessPartnerId && same->scope_.log == scope_.log &&
           same->scope_.values == scope_.values;
  }

 private:
  ReferenceScope scope_;
  bool resolving_ = false;
  std::int32_t productId_ = 0;
  std::vector<std::int32_t> written_;
};

// The product a reference names: 0 when no catalog matches its CATALOG_ID and
// CATALOG_VERSION, -1 when the product is not placed in a matching catalog.
std::int32_t FindReferencedProduct(const ReferenceScope& scope, const ArticleReference& reference,
                                   db::Connection* connection) {
  if (reference.catalogId().empty() || reference.catalogId() == scope.catalogName) {
    // The current catalog, named by its name (not its id).
    return GetalternativeProductIDfromDB(scope, reference, scope.catalogDbId, connection);
  }
  std::int32_t found = 0;
  static const db::LookupOf kCatalogs({"CATALOG"}, {"SUPPLIERCATALOGID", "VERSION"});
  const db::ResultSet catalogs = db::Select(
      connection, kCatalogs,
      "SELECT CATALOGID FROM CATALOG WHERE SUPPLIERCATALOGID = ? AND VERSION =? ORDER BY SUPPLIERCATALOGID,CATALOGID",
      {reference.catalogId(), reference.catalogVersion()});
  for (const auto& row : catalogs.rows) {
    if (row.empty()) continue;
    const auto catalogDbId = static_cast<std::int32_t>(db::AsInteger(row.front(), -1));
    found = GetalternativeProductIDfromDB(scope, reference, catalogDbId, connection);
    if (found != 0 && found != -1) break;
  }
  return found;
}

// Stores the row of a found product, unless it is the referring product
// itself or written for it already.
void WriteFoundReference(const ReferenceScope& scope, const std::string& referringPartNumber, std::int32_t productId,
                         std::int32_t found, db::Connection* connection, std::vector<std::int32_t>& written) {
  if (found == productId) {
    if (scope.log) scope.log->WriteMessage(kWarning, kSelfReference, referringPartNumber);
    return;
  }
  if (std::find(written.begin(), written.end(), found) != written.end()) return;
  written.push_back(found);
  auto row = db::OpenInsertRecordset(connection, "ALTERNATIVEPRODUCTS");
  db::SetFieldValue(*row, "ORIGINALPRODUCT", std::int64_t{productId});
  db::SetFieldValue(*row, "ALTERNATIVEPRODUCT", std::int64_t{found});
  try {
    db::UpdateRecordset(*row);
  } catch (const db::DbError& error) {
    if (scope.log) {
      scope.log->WriteMessage(kError, 160, static_cast<int>(productId), static_cast<int>(found));
      scope.log->WriteMessage(kDetail, 321, error.sqlState(), error.driverText());
    }
    db::CancelUpdate(*row);
  }
  db::CloseRecordset(*row);
}

void LogNoCatalog(const ReferenceScope& scope, const std::string& referringPartNumber,
                  const ArticleReference& reference) {
  if (scope.log)
    scope.log->WriteMessage(kWarning, kReferenceWithoutCatalog, referringPartNumber, reference.artIdTo(),
                            reference.catalogId(), reference.catalogVersion());
}

bool SameTexts(const ArticleReference& a, const ArticleReference& b) {
  return a.artIdTo() == b.artIdTo() && a.catalogId() == b.catalogId() && a.catalogVersion() == b.catalogVersion();
}

}  // namespace

ReferenceScope ScopeOf(ArticleRecord& article) {
  ReferenceScope scope;
  if (const header::CatalogHeader* header = article.catalogHeader()) {
    scope.catalogName = header->catalogName();
    scope.catalogVersion = header->catalogVersion();
    scope.catalogDbId = header->catalogDbId();
    scope.businessPartnerId = header->businessPartnerId();
  }
  scope.log = &article.log();
  scope.values = &article.context().values;
  return scope;
}

std::int32_t GetalternativeProductIDfromDB(const ReferenceScope& scope, const ArticleReference& reference,
                                           std::int32_t catalogDbId, db::Connection* connection) {
  DialectOf(connection);
  try {
    return db::LookupNumber(PlacedProductLookup(), connection,
                            {reference.artIdTo(), std::int64_t{scope.businessPartnerId}, scope.catalogVersion,
                             std::int64_t{catalogDbId}});
  } catch (const db::DbError& error) {
    if (scope.log) {
      scope.log->WriteMessage(kError, 161, reference.artIdTo());
      scope.log->WriteMessage(kDetail, 321, error.sqlState(), error.driverText());
    }
    return -1;
  }
}

void WriteArticleReferences(ArticleRecord& article, db::Connection* connection) {
  const auto& references = article.references();
  if (references.empty()) return;
  const ReferenceScope scope = ScopeOf(article);
  const std::int32_t productId = article.productId;
  const std::string& partNumber = article.partNumber.str();
  std::vector<std::int32_t> written;
  std::vector<const ArticleReference*> waiting;
  for (const auto& reference : references) {
    const std::int32_t found = FindReferencedProduct(scope, *reference, connection);
    if (found == 0) {
      LogNoCatalog(scope, partNumber, *reference);
    } else if (found == -1) {
      // Not placed yet: it may be placed by the group map later in the document.
      const bool known = std::any_of(waiting.begin(), waiting.end(),
                                     [&](const ArticleReference* other) { return SameTexts(*other, *reference); });
      if (!known) waiting.push_back(reference.get());
    } else {
      WriteFoundReference(scope, partNumber, productId, found, connection, written);
    }
  }
  if (waiting.empty() || !scope.values) return;
  auto kind = std::make_shared<DeferredArticleReferences>(scope);
  const std::string line = std::to_string(article.log().Record().line);
  for (const ArticleReference* reference : waiting) {
    bmecat::DeferredReferenceTexts texts{reference->artIdTo(), reference->catalogId(), reference->catalogVersion(),
                                         partNumber, line};
    for (const std::int32_t id : written) texts.push_back(std::to_string(id));
    scope.values->deferredReferences.Put(productId, kind, texts);
  }
}

void WriteWaitingReference(const ReferenceScope& scope, const std::string& referringPartNumber,
                           const ArticleReference& reference, std::int32_t productId, db::Connection* connection,
                           std::vector<std::int32_t>& written) {
  const std::int32_t found = FindReferencedProduct(scope, reference, connection);
  if (found == 0) {
    LogNoCatalog(scope, referringPartNumber, reference);
  } else if (found == -1) {
    // An article of the catalog that is in no group is named as such.
    if (!ReportReferenceToProductInNoGroup(scope, reference, referringPartNumber, connection) && scope.log)
      scope.log->WriteMessage(kWarning, kReferenceUnresolved, referringPartNumber, reference.artIdTo());
  } else {
    WriteFoundReference(scope, referringPartNumber, productId, found, connection, written);
  }
}

}  // namespace zorvan::articles
