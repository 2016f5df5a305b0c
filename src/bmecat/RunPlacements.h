#pragma once
// The placements of products in the current catalog's nodes that this run has
// written itself. The product look-ups of the article references ("the
// product of this part number placed in a node of the catalog") and the
// group map's check for an existing placement are answered from them where
// nothing but this run's own writes can have decided the answer; everywhere
// else the database is asked, as it is when the optimisations are off.
//
// Answers are given only while all of this holds:
//  - the connection's optimisations are on and the document is a new catalog;
//  - when the knowledge started, no product was placed in any node of the
//    catalog (one query); since then every placement into the catalog's
//    nodes was written by this run's group map, which reports each one here
//    (a node written later gets a category of its own, made in this run);
//  - no product row was updated or deleted (those writers look the product
//    up first, which ends the knowledge) and no statement of the writers that
//    report here failed;
//  - the part numbers involved are ASCII (only the database can judge other
//    characters under its collation).
// Part numbers are compared the way the most lenient collation would (letters
// without regard to case, trailing blanks ignored): where two part numbers
// might be equal for the database without being the same text, it is asked.
//
// Memory: one compact entry per placement (the part number's bytes and two
// ids of three bytes) and a 4-byte slot in an open-addressing table, about
// 22 bytes per article of 8-byte part numbers at a million articles.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bmecat/PlacementTable.h"

namespace zorvan::db {
class Connection;
}

namespace zorvan::bmecat {

// The catalog and the supplier's products that a look-up or a placement is about.
struct PlacementScope {
  std::int32_t catalogDbId = 0;
  std::int32_t businessPartnerId = 0;
  std::string catalogVersion;
  bool operator==(const PlacementScope&) const = default;
};

class RunPlacements {
 public:
  // The answer of "SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = partNumber
  // AND <scope's supplier and version> AND <placed in a node of the scope's
  // catalog> ORDER BY PARTNUMBER" (first row): the product id, or -1 when
  // there is none; nullopt when only the database can tell.
  std::optional<std::int32_t> PlacedProduct(const PlacementScope& scope, int transactionKind,
                                            db::Connection* connection, std::string_view partNumber);

  // Whether product `productId`, found by the group map for `partNumber`, is
  // placed in category `categoryId` of a node of the scope's catalog; nullopt
  // when only the database can tell.
  std::optional<bool> IsPlaced(const PlacementScope& scope, int transactionKind, db::Connection* connection,
                               std::string_view partNumber, std::int32_t productId, std::int32_t categoryId);

  // A placement the group map has written (or removed) for the product it
  // found for `partNumber`, in a category of a node of the scope's catalog.
  void NotePlaced(const PlacementScope& scope, int transactionKind, std::string_view partNumber,
                  std::int32_t productId, std::int32_t categoryId);
  void NoteRemoved(const PlacementScope& scope, int transactionKind, std::string_view partNumber,
                   std::int32_t productId, std::int32_t categoryId);

  // The products this run made answer the group map's look-up of a product
  // by part number, supplier, version and catalog ("SELECT PRODUCTID FROM
  // PRODUCT WHERE PARTNUMBER = ? AND BUSINESSPARTNERID=? AND VERSION = ? AND
  // SUPPLIERCATALOGID = ?", first row; the run's products are of the scope's
  // catalog) while, besides the conditions above, no product of the supplier
  // and version existed when the run made its first product (one query, asked
  // then) and every product since was made by InsertProduct, which reports
  // here: BeforeProductInsert before each insert, NoteProduct after each one
  // that was written. The product id, -1 when there is none; nullopt when
  // only the database can tell.
  std::optional<std::int32_t> Product(const PlacementScope& scope, int transactionKind, std::string_view partNumber);
  void BeforeProductInsert(const PlacementScope& scope, int transactionKind, db::Connection* connection);
  void NoteProduct(const PlacementScope& scope, int transactionKind, std::string_view partNumber,
                   std::int32_t productId);

  // Whether every product this run made for the supplier and `catalogVersion`
  // is known, and no two of their part numbers may compare equal under any
  // collation: then no part number of the run's products is given twice, and
  // the end of a new catalog need not sort its products to look for one.
  bool ProductsKnownDistinct(std::string_view catalogVersion) const;

  // Ends the knowledge for the rest of the run: every later look-up goes to
  // the database. For writes that could change a placement or a product's
  // part number without being reported here, and for failed statements.
  void Stop();

  // Whether look-ups are being answered (for the tests).
  bool Answering() const { return state_ == State::Answering; }
  bool Stopped() const { return state_ == State::Stopped; }
  bool AnsweringProducts() const { return products_ == State::Answering; }
  // Placements known, removed ones included (for the tests).
  std::size_t Size() const { return table_.Size(); }

 private:
  enum class State { NotStarted, Answering, Stopped };

  // Whether answers may be given for `scope` now; starts the knowledge with
  // its one query when it has not started yet.
  bool Ready(const PlacementScope& scope, int transactionKind, db::Connection* connection);
  // Whether a reported change may be kept; stops the knowledge when not.
  bool Keeps(const PlacementScope& scope, int transactionKind, std::string_view partNumber);

  State state_ = State::NotStarted;
  PlacementScope scope_;
  State products_ = State::NotStarted;  // the knowledge of the run's own products
  PlacementScope productScope_;
  // A product was made with a part number the database may take as equal to
  // that of a product made before it.
  bool productNumbersMeet_ = false;
  PlacementTable table_;
};

}  // namespace zorvan::bmecat
