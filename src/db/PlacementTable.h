#pragma once
// A compact multimap from part number to placements (product id, category
// id), for a million entries and more in a few tens of megabytes: each entry
// is its part number's bytes and two ids in large shared blocks, found through
// an open-addressing table of 4-byte slots that grows by half its size (a
// doubling table would hold up to twice the slots its entries need, a few
// megabytes at a million entries). The ids are kept in three bytes each, as
// offsets from the first product and the first category the table is given:
// a run's products and categories are made in the same run, so their ids
// lie close together. Part numbers are matched as the
// most lenient collation would compare them (ASCII letters without regard to
// case, trailing blanks and tabs ignored), so that a caller can tell "the
// database might take these as equal" from "certainly different".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvan::db {

class PlacementTable {
 public:
  // The longest part number an entry holds, in bytes.
  static constexpr std::size_t kMaxTextBytes = 255;
  // The category of an entry that records a product made in this run and not
  // placed yet; its first placement by the same text takes the entry over.
  static constexpr std::int32_t kUnplaced = -1;
  // The category of a removed entry; no placement is ever kept under it.
  static constexpr std::int32_t kRemoved = -2;

  // What the live entries whose part number may compare equal to a text say.
  struct Matches {
    std::size_t count = 0;        // such entries
    bool oneProduct = true;       // all of them are of one product...
    std::int32_t productId = -1;  // ...this one (when count > 0)
    bool sameText = false;        // one of them has exactly the text asked for
  };

  // How far an id may lie from the first one of its kind, either way.
  static constexpr std::int32_t kIdReach = std::int32_t{1} << 23;

  // Keeps a placement; false when it cannot be kept (text too long, table
  // full, the category kRemoved, an id beyond kIdReach).
  bool Add(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId);
  // `placedOnly`: entries of products not placed yet are left out.
  Matches Find(std::string_view partNumber, bool placedOnly = true) const;
  // Keeps a placement: in the product's unplaced entry of exactly this text
  // when there is one, in a new entry otherwise; false as for Add.
  bool Place(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId);
  // Whether a live entry that may be of the part number is of that product and category.
  bool Contains(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId) const;
  // Marks every such entry removed; how many were.
  std::size_t Remove(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId);

  std::size_t Size() const { return entries_; }
  // The bytes the entries' blocks and the slots take.
  std::size_t HeldBytes() const { return blocks_.size() * kBlockBytes + slots_.capacity() * sizeof(std::uint32_t); }
  // Drops every entry and the memory they held.
  void Clear();

 private:
  struct EntryView;
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  static constexpr std::uint32_t kEmpty = 0;  // slots hold an entry's offset + 1

  // The entry's bytes in its block.
  char* Entry(std::uint32_t slotValue) const;
  EntryView At(std::uint32_t slotValue) const;
  // The part number alone: what a probe compares.
  std::string_view TextAt(std::uint32_t slotValue) const;
  // The 3-byte codes of a product's and a category's id; false when beyond reach.
  bool ProductCode(std::int32_t productId, std::uint32_t& code);
  bool CategoryCode(std::int32_t categoryId, std::uint32_t& code);
  // The first slot of a hash's probe chain, and the slot after `slot`.
  std::size_t FirstSlot(std::uint64_t hash) const;
  std::size_t NextSlot(std::size_t slot) const { return slot + 1 == slots_.size() ? 0 : slot + 1; }
  void SetRemoved(std::uint32_t slotValue);
  std::uint32_t Append(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId);
  void Grow();
  // Calls `visit(slot value)` for every entry in the probe chain of the text's
  // hash whose part number may compare equal to it.
  template <typename Visit>
  void ForEachMatch(std::string_view partNumber, Visit visit) const;

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t usedInLastBlock_ = kBlockBytes;
  std::vector<std::uint32_t> slots_;
  std::size_t entries_ = 0;
  // The first ids given, from which the others are kept as offsets.
  std::optional<std::int32_t> productBase_;
  std::optional<std::int32_t> categoryBase_;
};

}  // namespace zorvan::db
