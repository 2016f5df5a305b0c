#pragma once
// libxml2 2.9 checks a value against an enumeration by comparing it with the
// allowed values one by one through its typed-value machinery, about 200
// instructions each: a unit code in a list of 1,095 costs some 100,000. The
// hint makes the comparison that succeeds the first one: before the
// validator sees the value, each large enumeration of the schema's global
// types that holds it gets that allowed value moved to the front of its
// type's facet list, and at the validator's next event every list is back
// in its order.
//
// The verdict cannot change, since the set is the same. Only a failed check
// lists a set in its message, and a list is moved only for a value the set
// holds: a value is offered only when it has no white space (so that it is
// the value the validator compares under any white-space facet), and only
// one value is offered per event.
//
// The validator also walks each checked type's list of all its facets twice
// per value (for the other facets and for the patterns), skipping the
// enumerations, which it checks through the list above. While the hint lives
// those lists hold one enumeration each of the large sets instead of all,
// the other facets in their order; the destructor puts every one back, so
// that the schema frees what it made.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <libxml/schemasInternals.h>
#include <libxml/xmlschemas.h>

namespace zorvan::bmecat {

class EnumerationHint {
 public:
  // Indexes the enumerations of `schema`'s global simple types that have at
  // least kMinimumValues values; the schema must outlive the hint and be
  // used by one validator at a time, on the thread that calls Offer.
  explicit EnumerationHint(xmlSchemaPtr schema);
  ~EnumerationHint();
  EnumerationHint(const EnumerationHint&) = delete;
  EnumerationHint& operator=(const EnumerationHint&) = delete;

  // The validator checks `value` next (an element's text or an attribute).
  void Offer(std::string_view value) {
    if (!moved_.empty()) Restore();
    // Most texts are no allowed value: their length or first byte tells.
    if (value.size() < shortest_ || value.size() > longest_) return;
    const auto first = static_cast<unsigned char>(value.front());
    if ((firstBytes_[first / 64] & (std::uint64_t{1} << (first % 64))) == 0) return;
    MoveToFront(value);
  }
  // Puts every moved list back in its order (before each further event).
  void Restore() {
    if (!moved_.empty()) RestoreMoved();
  }
  bool Empty() const { return byValue_.empty(); }

  static constexpr std::size_t kMinimumValues = 16;
  static constexpr std::size_t kLongestValue = 64;

 private:
  // One allowed value: its facet and the facet before it in the type's list.
  struct Place {
    xmlSchemaTypePtr type;
    xmlSchemaFacetPtr facet;
    xmlSchemaFacetPtr before;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  // A type's list of all facets, as the schema made it.
  struct FacetSet {
    xmlSchemaTypePtr type;
    std::vector<xmlSchemaFacetLinkPtr> links;
  };

  static void IndexType(void* payload, void* data, const xmlChar* name);
  void Trim(xmlSchemaTypePtr type);
  void Index(xmlSchemaTypePtr type);
  void MoveToFront(std::string_view value);
  void RestoreMoved();

  std::unordered_map<std::string, std::vector<Place>, TextHash, std::equal_to<>> byValue_;
  std::vector<Place> moved_;
  std::vector<FacetSet> trimmed_;
  // The lengths and the first bytes of the indexed values (none: nothing fits).
  std::size_t shortest_ = kLongestValue + 1;
  std::size_t longest_ = 0;
  std::uint64_t firstBytes_[4] = {};
};

}  // namespace zorvan::bmecat
