#pragma once
// The products this run has made and whether the run placed them in a group
// of the catalog. A product in no group cannot be found later through the
// catalog's groups (updates, deletes and references find a catalog's products
// through their placements), so the end of the document says how many there
// are. Memory: one byte per identity between the lowest and the highest the
// run has made (identities ascend within a run), whatever the placements.
#include <cstdint>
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
  void NoteInserted(std::int32_t catalogDbId, std::int32_t productId);
  // A placement the run has written for a product, and one it has removed.
  // Only products the run has made count: a placement is written after its
  // product is made, so others are passed over.
  void NotePlaced(std::int32_t productId) { Mark(productId, kPlaced); }
  void NoteRemoved(std::int32_t productId) { Mark(productId, kRemoved); }

  // How many of the products made are in no group: those the run never
  // placed, and those whose placement it removed and for which `stillPlaced`
  // (asked only for these) answers false.
  std::int64_t Count(const std::function<bool(std::int32_t productId)>& stillPlaced) const;

  // The same, a removed placement checked by one indexed look-up of the
  // product's placements in the catalog's nodes.
  std::int64_t CountInNoGroup(db::Connection* connection) const;

  bool empty() const { return lowest_ == 0; }
  // The lowest and highest id of the products made (every product the run
  // made lies between them); {0, 0} when none.
  std::pair<std::int32_t, std::int32_t> InsertedRange() const { return {lowest_, highest_}; }
  void Clear();

 private:
  static constexpr std::uint8_t kInserted = 1;
  static constexpr std::uint8_t kPlaced = 2;
  static constexpr std::uint8_t kRemoved = 4;

  // Sets a flag of a product the run has made; ids outside them are passed over.
  void Mark(std::int32_t productId, std::uint8_t flag) {
    if (productId < lowest_ || productId > highest_ || lowest_ == 0) return;
    flags_[static_cast<std::size_t>(productId - lowest_)] |= flag;
  }

  std::int32_t catalogDbId_ = 0;
  std::int32_t lowest_ = 0;
  std::int32_t highest_ = 0;
  // The flags of the identities from lowest_ to highest_.
  std::vector<std::uint8_t> flags_;
};

}  // namespace zorvan::bmecat
