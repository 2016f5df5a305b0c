#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "bmecat/Attributes.h"
#include "bmecat/DeferredReferenceStore.h"
#include "bmecat/DocumentSource.h"
#include "bmecat/UnloadedValues.h"
#include "bmecat/UnplacedProducts.h"

namespace zorvan::bmecat {

enum TransactionKind : int {
  kNoTransaction = 0,
  kNewCatalog = 1,
  kUpdateProducts = 2,
  kUpdatePrices = 3,
};

// The name of the element most recently started, or none (after an end tag).
// Used like std::optional<std::string>; the name's buffer outlives reset(), so
// that the start tags of a document do not allocate a name each.
class CurrentElement {
 public:
  CurrentElement& operator=(std::string_view name) {
    emplace(name);
    return *this;
  }
  std::string& emplace(std::string_view name) {
    name_.assign(name);
    engaged_ = true;
    return name_;
  }
  void reset() {
    engaged_ = false;
    name_.clear();
  }
  bool has_value() const { return engaged_; }
  explicit operator bool() const { return engaged_; }
  const std::string& operator*() const { return name_; }
  std::string& operator*() { return name_; }
  const std::string* operator->() const { return &name_; }
  std::string* operator->() { return &name_; }

  // As std::optional compares: no element equals no name.
  friend bool operator==(const CurrentElement& element, std::string_view name) {
    return element.engaged_ && element.name_ == name;
  }
  friend std::ostream& operator<<(std::ostream& out, const CurrentElement& element) {
    return element.engaged_ ? out << element.name_ : out << "(none)";
  }

 private:
  std::string name_;
  bool engaged_ = false;
};

// The dispatcher's program-wide state: which section is being read and the
// element and attributes the section readers share.
struct DispatchState {
  int section = 0;                            // 0 none, 1 header, 5, 6, 7, 8
  CurrentElement currentElement;              // most recently started element
  AttributeTable attributeTable;              // as the current reader recorded it
  int line = 0;                               // document line of the latest start tag
};

// What a run did, for the summary at its end.
struct RunCounters {
  std::int64_t articlesInserted = 0;
  std::int64_t articlesUpdated = 0;
  std::int64_t articlesDeleted = 0;
  std::int64_t articlesDisabled = 0;  // to be deleted, but still in use: disabled
  std::int64_t articlesSkipped = 0;   // refused or not found
  std::int64_t pricesWritten = 0;
  std::int64_t placementsWritten = 0;
  std::int64_t groupsWritten = 0;
};

// A catalog as its header names it.
struct CatalogIdentity {
  std::string id;        // SUPPLIERCATALOGID
  std::string version;
  std::string language;
};

// The run-wide values, made at program start and passed by reference.
struct RunValues {
  int transactionKind = kNoTransaction;
  bool catalogAlreadyUploaded = false;
  // The catalog the header registered as new in this run; none when the
  // header found it already there (or no header was saved).
  std::optional<CatalogIdentity> catalogCreated;
  bool validationRunning = false;
  bool runSucceeded = true;
  bool validationErrorsReported = false;
  // PROPERTYID -> last SEQUENCEID given to a listed value of that property.
  std::map<std::int32_t, std::int32_t> listedProperties;
  // PROPERTYIDs known to take free values (their values are not listed).
  std::set<std::int32_t> unlistedProperties;
  // The property groups this run made, each with every property the run
  // mapped to it, by name: no row of another run names such a group, so
  // the look-ups of its properties are answered here instead of by the
  // database (PROPERTYGROUPID -> PROPERTYNAME -> PROPERTYID).
  std::map<std::int32_t, std::map<std::string, std::int32_t, std::less<>>> runPropertyGroups;
  DeferredReferences deferredReferences;
  // The products this run made and which of them it placed in a group.
  UnplacedProducts unplacedProducts;
  RunCounters counters;
  // The values given that no column takes, counted by element.
  UnloadedValues unloadedValues;
  // The document being read, for a first look ahead of the reading.
  DocumentSource document;
};

}  // namespace zorvan::bmecat
