#pragma once
// The products and placements the open transaction wrote itself, kept in a
// compact record (PlacementTable) by the optimising layer, which answers the
// look-ups of Request::Asks from it where nothing but those writes can have
// decided the answer; everywhere else the database is asked.
//
// The placements in the nodes of one catalog (the first one asked about):
// answered while
//  - when the record started (with the first question about the catalog's
//    placements), no product was placed in any node of the catalog (one
//    query), and since then every placement written into the catalog's nodes
//    was a typed insert or delete of a product found just before by a typed
//    look-up of its part number (ProductByNumber), whose text it keeps: the
//    database takes that text as equal to the product's part number;
//  - no node of the catalog was written since, no product row was changed
//    where the record looks (part number, supplier, version, catalog id) or
//    deleted, no other write reached the placements or failed on them;
//  - the part numbers involved are ASCII (only the database can judge other
//    characters under its collation).
// The products of one supplier, version and supplier's catalog id: answered
// while, besides the above, no product of the supplier and version existed
// when the transaction made its first product (one query, asked then) and
// every product since was a typed insert of that scope whose identity was
// read back.
// Part numbers are compared the way the most lenient collation would (letters
// without regard to case, trailing blanks ignored): where two part numbers
// might be equal for the database without being the same text, it is asked.
//
// Memory: one compact entry per product and placement (the part number's
// bytes and two ids of three bytes) and a 4-byte slot, about 22 bytes per
// article of 8-byte part numbers at a million articles; 8 bytes per node.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "db/Connection.h"
#include "db/PlacementTable.h"

namespace zorvan::db {

class OwnPlacements {
 public:
  // `database`: the connection the record's own two queries go through.
  explicit OwnPlacements(Connection& database) : database_(database) {}

  // The answer of a look-up that asks one of Request::Asks, when the record
  // decides it; false: the database must be asked.
  bool Answer(const Request& lookup, const Params& params, ResultSet& answer);
  // Whether BeforeInsert wants to see an insert into `table`.
  bool WatchesInsert(const TableTraits* table, const Request& request) const {
    return table == product_ && request.kind == Request::Kind::Insert && products_ != State::Stopped;
  }
  // Before an insert of a product: the first one starts the record of the
  // products with its query.
  void BeforeInsert(const Request& request, const Params& values);
  // After a statement that the database ran inside the transaction: `table`
  // is what the SQL layer knows of the table it wrote (nullptr: none, or a
  // read), `request` its description (nullptr: a text only).
  void AfterLookup(const Request& lookup, const Params& params, const ResultSet& answer) {
    if (lookup.asks == Request::Asks::ProductByNumber) NoteFound(params, answer);
  }
  // Most writes are of other tables: told apart here, at every write.
  void AfterWrite(const Request* request, const TableTraits* table, const Params& values, const ResultSet* returned) {
    if (table == product_ || table == placement_ || table == node_) NoteWrite(request, table, values, returned);
  }
  // A statement that failed; `table` as for AfterWrite.
  void AfterFailure(const Request* request, const TableTraits* table);
  // A statement the layer cannot read (it may have written anything).
  void AfterUnknownStatement();
  void Stop();
  // The transaction began or ended: nothing is known of it any more.
  void Reset();

 private:
  enum class State { NotStarted, Answering, Stopped };
  // The supplier's products a look-up is about.
  struct ProductScope {
    std::int64_t businessPartnerId = 0;
    std::string version;
    std::string supplierCatalogId;
  };
  // The product the last look-up by part number found, and its text.
  struct Found {
    std::int64_t productId = 0;  // 0: none
    std::string partNumber;
    std::int64_t businessPartnerId = 0;
    std::string version;
  };

  bool AnswerProduct(const Params& params, ResultSet& answer);
  bool AnswerPlacedProduct(const Params& params, ResultSet& answer);
  bool AnswerPlacement(const Params& params, ResultSet& answer);
  bool AnswerRepeated(const Params& params, ResultSet& answer);
  // The product a look-up by part number found (ProductByNumber).
  void NoteFound(const Params& params, const ResultSet& answer);
  // Whether the placements of `catalog` are answered; starts the record with
  // its query when it has not started yet.
  bool Ready(std::int64_t catalog);
  void NoteWrite(const Request* request, const TableTraits* table, const Params& values, const ResultSet* returned);
  void NoteProduct(const Request& request, const Params& values, const ResultSet* returned);
  void NotePlacement(const Request& request, const Params& values, bool removed);
  void NoteNode(const Request& request, const Params& values);
  void StopProducts();
  // A product insert's values of BUSINESSPARTNERID, VERSION,
  // SUPPLIERCATALOGID and PARTNUMBER (nullptr: none).
  std::array<const Value*, 4> ProductKeys(const Request& request, const Params& values);

  Connection& database_;
  const TableTraits* const product_ = TraitsOfTable("PRODUCT");
  const TableTraits* const placement_ = TraitsOfTable("PRODUCTSBYCATEGORY");
  const TableTraits* const node_ = TraitsOfTable("CATALOGNODE");
  bool clean_ = true;  // nothing noted since the last Reset

  State placements_ = State::NotStarted;
  std::int64_t catalog_ = 0;  // whose nodes' placements are kept
  // The supplier and version of the products placed, as their look-ups
  // gave them (set with the first placement kept).
  bool placedScopeSet_ = false;
  std::int64_t placedPartnerId_ = 0;
  std::string placedVersion_;
  // The category of each node the transaction wrote, and its catalog.
  std::unordered_map<std::int64_t, std::int64_t> nodeCatalogs_;
  Found found_;

  State products_ = State::NotStarted;
  ProductScope productScope_;
  std::int64_t firstProduct_ = 0, lastProduct_ = 0;
  // A product was made with a part number the database may take as equal to
  // that of a product made before it.
  bool productNumbersMeet_ = false;
  PlacementTable table_;
  // Where ProductKeys found the columns of the last product insert.
  std::array<std::size_t, 4> productKeysAt_{};
};

}  // namespace zorvan::db
