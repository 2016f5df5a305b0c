/*
 * Stores part numbers with their product and category ids as packed byte entries in fixed-size
 * blocks, found through an open-addressed hash table whose slots hold 32-bit entry positions. Add
 * and Place write entries; Find, Contains and Remove walk the probe chain of a folded hash and
 * compare candidates leniently. Ids are kept as three-byte offsets from the first product id and
 * first category id met, so those bases stay fixed until Clear. Removal only overwrites the
 * category code; space and slots are given back by Clear alone.
 */
#include "db/PlacementTable.h"

#include <cstring>

#include "db/LenientText.h"

namespace zorvan::db {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// FNV-1a over the folded text, then a mixer so that part numbers that differ
// only in their last digits spread over the whole table.
std::uint64_t HashOf(std::string_view partNumber) {
  // Texts that AsciiMayCompareEqual accepts must fold to the same hash, or they would lie on
  // different probe chains and be missed: "AB-1 " and "ab-1" are both hashed as "ab-1".
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : WithoutTrailingBlanks(partNumber)) {
    hash ^= static_cast<unsigned char>(FoldAscii(c));
    hash *= 1099511628211ULL;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  return hash;
}

// Entry layout in a block: product code (3), category code (3), text length
// (1), text bytes. A code is the id's offset from its base plus kMiddle; the
// category codes at the top stand for an unplaced and a removed entry.
constexpr std::size_t kHeaderBytes = 7;
constexpr std::size_t kInitialSlots = 1024;
constexpr std::uint32_t kCodeLimit = std::uint32_t{1} << 24;
constexpr std::uint32_t kUnplacedCode = kCodeLimit - 1;
constexpr std::uint32_t kRemovedCode = kCodeLimit - 2;
constexpr std::int64_t kMiddle = PlacementTable::kIdReach;

// Low byte first: 0x012345 is stored as 45 23 01.
void Put24(char* at, std::uint32_t code) {
  for (int i = 0; i < 3; ++i) at[i] = static_cast<char>(static_cast<unsigned char>(code >> (8 * i)));
}
std::uint32_t Get24(const char* at) {
  // Without the unsigned casts a byte of 0x80 or more would sign-extend where char is signed and
  // overwrite the higher bytes of the code.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(at[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(at[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(at[2])) << 16;
}

// The code of `id` as an offset from `base` (the id itself when there is no
// base yet); false when it is not below `limit`.
bool OffsetCode(std::int32_t id, std::optional<std::int32_t>& base, std::uint32_t limit, std::uint32_t& code) {
  // The first id becomes the base. With base 5000, id 5003 gets kMiddle + 3 and id 4998 gets
  // kMiddle - 2, so ids on both sides fit. The subtraction runs in 64 bits because the difference
  // of two 32-bit ids can overflow 32.
  if (!base) base = id;
  const std::int64_t value = std::int64_t{id} - *base + kMiddle;
  if (value < 0 || value >= std::int64_t{limit}) return false;
  code = static_cast<std::uint32_t>(value);
  return true;
}
std::int32_t IdOf(std::uint32_t code, std::optional<std::int32_t> base) {
  return static_cast<std::int32_t>(std::int64_t{code} - kMiddle + base.value_or(0));
}

}  // namespace

struct PlacementTable::EntryView {
  std::int32_t productId;
  std::int32_t categoryId;
  bool removed;
  // Points into the entry's block, which stays where it is when further blocks are added; valid
  // until Clear.
  std::string_view text;
};

char* PlacementTable::Entry(std::uint32_t slotValue) const {
  // Undoes the + 1 of Append. The division finds the block because all have the same size and no
  // entry crosses a block's end.
  const std::size_t offset = slotValue - 1;
  return blocks_[offset / kBlockBytes].get() + offset % kBlockBytes;
}

PlacementTable::EntryView PlacementTable::At(std::uint32_t slotValue) const {
  const char* entry = Entry(slotValue);
  EntryView view{};
  view.productId = IdOf(Get24(entry), productBase_);
  const std::uint32_t category = Get24(entry + 3);
  view.categoryId = category == kUnplacedCode  ? kUnplaced
                    : category == kRemovedCode ? kRemoved
                                               : IdOf(category, categoryBase_);
  view.removed = category == kRemovedCode;
  view.text = TextAt(slotValue);
  return view;
}

std::string_view PlacementTable::TextAt(std::uint32_t slotValue) const {
  const char* entry = Entry(slotValue);
  return std::string_view(entry + kHeaderBytes, static_cast<unsigned char>(entry[6]));
}

// The slot and the text stay: an emptied slot would end the probe chain early and hide the entries
// behind it.
void PlacementTable::SetRemoved(std::uint32_t slotValue) { Put24(Entry(slotValue) + 3, kRemovedCode); }

bool PlacementTable::ProductCode(std::int32_t productId, std::uint32_t& code) {
  return OffsetCode(productId, productBase_, kCodeLimit, code);
}

bool PlacementTable::CategoryCode(std::int32_t categoryId, std::uint32_t& code) {
  if (categoryId == kRemoved) return false;
  if (categoryId == kUnplaced) {
    code = kUnplacedCode;
    return true;
  }
  // The limit is kRemovedCode, not kCodeLimit, so that no real category gets one of the two
  // reserved codes.
  return OffsetCode(categoryId, categoryBase_, kRemovedCode, code);
}

// The hash's high half scaled to the table's size: any size, not only powers
// of two, and the slot count stays below 2^32 (offsets are 32 bits).
std::size_t PlacementTable::FirstSlot(std::uint64_t hash) const {
  // A high half of 0x80000000 with 1024 slots gives slot 512.
  return static_cast<std::size_t>(((hash >> 32) * slots_.size()) >> 32);
}

std::uint32_t PlacementTable::Append(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId) {
  std::uint32_t productCode = 0;
  std::uint32_t categoryCode = 0;
  if (!ProductCode(productId, productCode) || !CategoryCode(categoryId, categoryCode)) return kEmpty;
  // The length is stored in a single byte, so callers must have bounded the text, as Add does.
  const std::size_t size = kHeaderBytes + partNumber.size();
  if (usedInLastBlock_ + size > kBlockBytes) {
    // Offsets must fit a slot (32 bits, 0 meaning empty).
    if ((blocks_.size() + 1) * kBlockBytes >= std::size_t{0xFFFFFFFFu}) return kEmpty;
    blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
    usedInLastBlock_ = 0;
  }
  char* entry = blocks_.back().get() + usedInLastBlock_;
  Put24(entry, productCode);
  Put24(entry + 3, categoryCode);
  entry[6] = static_cast<char>(static_cast<unsigned char>(partNumber.size()));
  std::memcpy(entry + kHeaderBytes, partNumber.data(), partNumber.size());
  const std::size_t offset = (blocks_.size() - 1) * kBlockBytes + usedInLastBlock_;
  usedInLastBlock_ += size;
  return static_cast<std::uint32_t>(offset + 1);
}

void PlacementTable::Grow() {
  // The size goes from 0 to 1024, 1536, 2304 and so on. Slots keep no hash, so it is computed
  // again from each entry's text; removed entries move along too.
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? kInitialSlots : old.size() + old.size() / 2, kEmpty);
  for (std::uint32_t value : old) {
    if (value == kEmpty) continue;
    std::size_t slot = FirstSlot(HashOf(TextAt(value)));
    while (slots_[slot] != kEmpty) slot = NextSlot(slot);
    slots_[slot] = value;
  }
}

template <typename Visit>
void PlacementTable::ForEachMatch(std::string_view partNumber, Visit visit) const {
  // Visitors also get removed entries and must skip them themselves.
  if (slots_.empty()) return;
  for (std::size_t slot = FirstSlot(HashOf(partNumber)); slots_[slot] != kEmpty; slot = NextSlot(slot))
    if (AsciiMayCompareEqual(TextAt(slots_[slot]), partNumber)) visit(slots_[slot]);
}

bool PlacementTable::Add(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId) {
  if (partNumber.size() > kMaxTextBytes) return false;
  // At most three quarters full, so that every probe chain ends.
  if ((entries_ + 1) * 4 > slots_.size() * 3) Grow();
  // The slot is filled only once the entry is written, so a refused id or a full store leaves no
  // slot pointing at nothing.
  const std::uint32_t value = Append(partNumber, productId, categoryId);
  if (value == kEmpty) return false;
  std::size_t slot = FirstSlot(HashOf(partNumber));
  while (slots_[slot] != kEmpty) slot = NextSlot(slot);
  slots_[slot] = value;
  // Removed entries still count, as they hold their slots. With 1024 slots, 768 entries fit and
  // the next Add grows the table first.
  ++entries_;
  return true;
}

PlacementTable::Matches PlacementTable::Find(std::string_view partNumber, bool placedOnly) const {
  Matches matches;
  ForEachMatch(partNumber, [&](std::uint32_t value) {
    const EntryView entry = At(value);
    if (entry.removed || (placedOnly && entry.categoryId == kUnplaced)) return;
    if (matches.count == 0) matches.productId = entry.productId;
    else if (entry.productId != matches.productId) matches.oneProduct = false;
    // Counts entries, not products: one product in two categories gives 2 and leaves oneProduct as
    // it was.
    ++matches.count;
    if (entry.text == partNumber) matches.sameText = true;
  });
  return matches;
}

bool PlacementTable::Place(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId) {
  std::uint32_t categoryCode = 0;
  // Checked before the search, so a category that cannot be encoded changes no entry.
  if (!CategoryCode(categoryId, categoryCode)) return false;
  std::uint32_t unplaced = kEmpty;
  ForEachMatch(partNumber, [&](std::uint32_t value) {
    const EntryView entry = At(value);
    if (unplaced == kEmpty && !entry.removed && entry.productId == productId && entry.categoryId == kUnplaced &&
        entry.text == partNumber)
      unplaced = value;
  });
  // A product whose entry already has a category gets a further entry, one per placement.
  if (unplaced == kEmpty) return Add(partNumber, productId, categoryId);
  Put24(Entry(unplaced) + 3, categoryCode);
  return true;
}

bool PlacementTable::Contains(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId) const {
  bool found = false;
  ForEachMatch(partNumber, [&](std::uint32_t value) {
    const EntryView entry = At(value);
    if (!entry.removed && entry.productId == productId && entry.categoryId == categoryId) found = true;
  });
  return found;
}

std::size_t PlacementTable::Remove(std::string_view partNumber, std::int32_t productId, std::int32_t categoryId) {
  std::vector<std::uint32_t> hits;
  ForEachMatch(partNumber, [&](std::uint32_t value) {
    const EntryView entry = At(value);
    if (!entry.removed && entry.productId == productId && entry.categoryId == categoryId) hits.push_back(value);
  });
  // Duplicates of the same placement are all marked, and the count tells the caller how many there
  // were.
  for (std::uint32_t value : hits) SetRemoved(value);
  return hits.size();
}

void PlacementTable::Clear() {
  // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  // A full last block makes the next Append allocate one before it touches blocks_.back(), which
  // must not be called on an empty vector.
  usedInLastBlock_ = kBlockBytes;
  std::vector<std::uint32_t>().swap(slots_);
  entries_ = 0;
  productBase_.reset();
  categoryBase_.reset();
}

}  // namespace zorvan::db
