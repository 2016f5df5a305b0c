/*
 * Rearranges the facet lists inside a compiled libxml2 schema so that a long enumeration can have
 * an expected value at its head. The constructor walks the schema's type table once, noting where
 * each value sits and shortening the facetSet lists; MoveToFront then relinks values and
 * RestoreMoved undoes that. The lists belong to the schema and are changed in place, so the schema
 * must outlive this object, whose destructor puts them back.
 */
#include "bmecat/EnumerationHint.h"

#include <algorithm>

#include <libxml/hash.h>

namespace zorvan::bmecat {

namespace {

bool HasWhiteSpace(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

EnumerationHint::EnumerationHint(xmlSchemaPtr schema) {
  if (schema == nullptr || schema->typeDecl == nullptr) return;
  xmlHashScan(schema->typeDecl, &EnumerationHint::IndexType, this);
}

EnumerationHint::~EnumerationHint() {
  Restore();
  for (FacetSet& set : trimmed_) {
    // The full order is rebuilt from the saved links, since Trim overwrote next pointers. back and
    // front need a non-empty set, which holds as long as kMinimumValues is above zero.
    for (std::size_t i = 0; i + 1 < set.links.size(); ++i) set.links[i]->next = set.links[i + 1];
    set.links.back()->next = nullptr;
    set.type->facetSet = set.links.front();
  }
}

void EnumerationHint::Trim(xmlSchemaTypePtr type) {
  FacetSet set{type, {}};
  std::size_t enumerations = 0;
  for (xmlSchemaFacetLinkPtr link = type->facetSet; link != nullptr; link = link->next) {
    set.links.push_back(link);
    if (link->facet != nullptr && link->facet->type == XML_SCHEMA_FACET_ENUMERATION) ++enumerations;
  }
  if (enumerations < kMinimumValues) return;
  // The first enumeration stays, so that the list is never empty where it
  // was not.
  xmlSchemaFacetLinkPtr* tail = &type->facetSet;
  bool enumerationKept = false;
  // Walks the saved copy, because the list is being relinked meanwhile. Enumerations A, B, C with
  // a pattern P between A and B become A, P; other facets keep their order.
  for (xmlSchemaFacetLinkPtr link : set.links) {
    const bool enumeration = link->facet != nullptr && link->facet->type == XML_SCHEMA_FACET_ENUMERATION;
    if (enumeration && enumerationKept) continue;
    enumerationKept = enumerationKept || enumeration;
    *tail = link;
    tail = &link->next;
  }
  *tail = nullptr;
  trimmed_.push_back(std::move(set));
}

void EnumerationHint::IndexType(void* payload, void* data, const xmlChar* /*name*/) {
  auto* type = static_cast<xmlSchemaTypePtr>(payload);
  if (type == nullptr || type->type != XML_SCHEMA_TYPE_SIMPLE) return;
  auto& hint = *static_cast<EnumerationHint*>(data);
  hint.Index(type);
  hint.Trim(type);
}

void EnumerationHint::Index(xmlSchemaTypePtr type) {
  std::size_t values = 0;
  for (xmlSchemaFacetPtr facet = type->facets; facet != nullptr; facet = facet->next)
    if (facet->type == XML_SCHEMA_FACET_ENUMERATION) ++values;
  if (values < kMinimumValues) return;
  xmlSchemaFacetPtr before = nullptr;
  for (xmlSchemaFacetPtr facet = type->facets; facet != nullptr; before = facet, facet = facet->next) {
    // The head needs no move; a value without a lexical form, or with white
    // space, is never offered.
    if (facet->type != XML_SCHEMA_FACET_ENUMERATION || before == nullptr || facet->value == nullptr) continue;
    const std::string_view value(reinterpret_cast<const char*>(facet->value));
    if (value.empty() || value.size() > kLongestValue || HasWhiteSpace(value)) continue;
    shortest_ = std::min(shortest_, value.size());
    longest_ = std::max(longest_, value.size());
    const auto first = static_cast<unsigned char>(value.front());
    // One bit per possible first byte, in words of 64: 'A' is 65, so word 1, bit 1.
    firstBytes_[first / 64] |= std::uint64_t{1} << (first % 64);
    std::vector<Place>& places = byValue_[std::string(value)];
    // A value listed twice in one type is moved once: the first is found first.
    const bool listed = std::any_of(places.begin(), places.end(), [type](const Place& p) { return p.type == type; });
    if (!listed) places.push_back(Place{type, facet, before});
  }
}

// Needs the original order, so earlier moves must be restored first. In A B C D, once C is in
// front, D's noted neighbour C no longer precedes it, and moving D would cut off A and B.
void EnumerationHint::MoveToFront(std::string_view value) {
  const auto found = byValue_.find(value);
  if (found == byValue_.end() || HasWhiteSpace(value)) return;
  for (const Place& place : found->second) {
    // The lists are in their order here: `before` is the facet's neighbour.
    place.before->next = place.facet->next;
    // For C in A B C D: B now points to D, C to A, and the head becomes C, giving C A B D.
    place.facet->next = place.type->facets;
    place.type->facets = place.facet;
    moved_.push_back(place);
  }
}

void EnumerationHint::RestoreMoved() {
  // Undone last move first, so each step finds the list as its move left it. C A B D gets head A,
  // C points to D again and B to C.
  for (auto place = moved_.rbegin(); place != moved_.rend(); ++place) {
    place->type->facets = place->facet->next;
    place->facet->next = place->before->next;
    place->before->next = place->facet;
  }
  moved_.clear();
}

}  // namespace zorvan::bmecat
