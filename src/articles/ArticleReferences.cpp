#include "articles/ArticleReferences.h"

#include <memory>
#include <optional>

#include "articles/ArticleRecord.h"
#include "articles/ArticleReference.h"
#include "articles/ProductWriters.h"
#include "base/UploadLog.h"
#include "bmecat/DeferredReference.h"
#include "bmecat/RunValues.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

const db::SqlDialect& DialectOf(db::Connection* connection) {
  if (!connection) throw db::DbError(E_POINTER, "", "no catalog connection", "");
  return connection->Dialect();
}

// What the references deferred under one catalog header share: the scope as
// it was when they were read. Each reference waits as its three texts only.
class DeferredArticleReferences : public bmecat::DeferredReferenceKind {
 public:
  explicit DeferredArticleReferences(ReferenceScope scope) : scope_(std::move(scope)) {}

  void Resolve(std::int32_t referringProductId, const bmecat::DeferredReferenceTexts& texts,
               db::Connection* catalog) override {
    ArticleReference reference;
    // The texts were cut to their capacity when read: set again they log nothing.
    if (scope_.log && texts.size() == 3) {
      reference.SetText("ART_ID_TO", texts[0], *scope_.log);
      reference.SetText("CATALOG_ID", texts[1], *scope_.log);
      reference.SetText("CATALOG_VERSION", texts[2], *scope_.log);
    }
    InsertAlternativeProduct(scope_, reference, referringProductId, catalog, false);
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
};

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
  const db::SqlDialect& dialect = DialectOf(connection);
  // In a new catalog the run itself wrote every placement into the catalog's
  // nodes, so it knows which products are placed there.
  if (scope.values) {
    const bmecat::PlacementScope asked{catalogDbId, scope.businessPartnerId, scope.catalogVersion};
    const std::optional<std::int32_t> known = scope.values->placements.PlacedProduct(
        asked, scope.values->transactionKind, connection, reference.artIdTo());
    if (known) return *known;
  }
  const std::string sql = PlacedProductSql(dialect);
  try {
    return db::LookupNumber(sql, connection,
                            {reference.artIdTo(), std::int64_t{scope.businessPartnerId}, scope.catalogVersion,
                             std::int64_t{catalogDbId}});
  } catch (const db::DbError& error) {
    if (scope.values) scope.values->placements.Stop();
    if (scope.log) {
      scope.log->WriteMessage(kError, 161, reference.artIdTo());
      scope.log->WriteMessage(kDetail, 321, error.sqlState(), error.driverText());
    }
    return -1;
  }
}

void InsertAlternativeProduct(ArticleRecord& article, const ArticleReference& reference, std::int32_t productId,
                              db::Connection* connection, bool mayDefer) {
  InsertAlternativeProduct(ScopeOf(article), reference, productId, connection, mayDefer);
}

void InsertAlternativeProduct(const ReferenceScope& scope, const ArticleReference& reference, std::int32_t productId,
                              db::Connection* connection, bool mayDefer) {
  std::int32_t found = 0;
  if (reference.catalogId().empty() || reference.catalogId() == scope.catalogName) {
    // The current catalog, named by its name (not its id).
    found = GetalternativeProductIDfromDB(scope, reference, scope.catalogDbId, connection);
  } else {
    const db::ResultSet catalogs = db::ExecuteStatement(
        connection,
        "SELECT CATALOGID FROM CATALOG WHERE SUPPLIERCATALOGID = ? AND VERSION =? ORDER BY SUPPLIERCATALOGID,CATALOGID",
        {reference.catalogId(), reference.catalogVersion()});
    for (const auto& row : catalogs.rows) {
      if (row.empty()) continue;
      const auto catalogDbId = static_cast<std::int32_t>(db::AsInteger(row.front(), -1));
      found = GetalternativeProductIDfromDB(scope, reference, catalogDbId, connection);
      if (found != 0 && found != -1) break;
    }
  }
  if (found == 0) return;  // no catalog matched: nothing written, nothing kept
  if (found == -1) {
    // Not placed yet: it may be placed by the group map later in the document.
    if (mayDefer && scope.values)
      scope.values->deferredReferences.Put(
          productId, std::make_shared<DeferredArticleReferences>(scope),
          {reference.artIdTo(), reference.catalogId(), reference.catalogVersion()});
    return;
  }
  auto row = db::OpenInsertRecordset(connection, "ALTERNATIVEPRODUCTS");
  db::SetFieldValue(*row, "ORIGINALPRODUCT", std::int64_t{productId});
  db::SetFieldValue(*row, "ALTERNATIVEPRODUCT", std::int64_t{found});
  try {
    db::UpdateRecordset(*row);
  } catch (const db::DbError& error) {
    if (scope.values) scope.values->placements.Stop();
    if (scope.log) {
      scope.log->WriteMessage(kError, 160, static_cast<int>(productId), static_cast<int>(found));
      scope.log->WriteMessage(kDetail, 321, error.sqlState(), error.driverText());
    }
    db::CancelUpdate(*row);
  }
  db::CloseRecordset(*row);
}

}  // namespace zorvan::articles
