#pragma once
// The products this run has made and whether the run placed them in a group
// of the catalog. A product in no group cannot be found later through the
// catalog's groups (updates, deletes and references find a catalog's products
// through their placements), so the end of the document says how many there
// are. Memory: four bytes per product made and per placement written.
#include <cstdint>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace zorvan::db {
class Connection;
}

namespace zorvan::bmecat {

class UnplacedProducts {
 public:
  // A product the run has made for the catalog `catalogDbId`.
  void NoteInserted(std::int32_t catalogDbId, std::int32_t productId) {
    if (productId <= 0) return;
    catalogDbId_ = catalogDbId;
    inserted_.push_back(productId);
  }
  // A placement the run has written for a product, and one it has removed.
  void NotePlaced(std::int32_t productId) { placed_.push_back(productId); }
  void NoteRemoved(std::int32_t productId) { removed_.push_back(productId); }

  // How many of the products made are in no group: those the run never
  // placed, and those whose placement it removed and for which `stillPlaced`
  // (asked only for these) answers false.
  std::int64_t Count(const std::function<bool(std::int32_t productId)>& stillPlaced) const;

  // The same, a removed placement checked by one indexed look-up of the
  // product's placements in the catalog's nodes.
  std::int64_t CountInNoGroup(db::Connection* connection) const;

  bool empty() const { return inserted_.empty(); }
  // The lowest and highest id of the products made (identities ascend, so
  // every product the run made lies between them); {0, 0} when none.
  std::pair<std::int32_t, std::int32_t> InsertedRange() const {
    if (inserted_.empty()) return {0, 0};
    const auto [low, high] = std::minmax_element(inserted_.begin(), inserted_.end());
    return {*low, *high};
  }
  void Clear();

 private:
  std::int32_t catalogDbId_ = 0;
  std::vector<std::int32_t> inserted_;
  std::vector<std::int32_t> placed_;
  std::vector<std::int32_t> removed_;
};

}  // namespace zorvan::bmecat
