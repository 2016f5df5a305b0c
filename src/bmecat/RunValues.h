#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "bmecat/Attributes.h"
#include "bmecat/DeferredReferenceStore.h"
#include "bmecat/RunPlacements.h"

namespace zorvan::bmecat {

enum TransactionKind : int {
  kNoTransaction = 0,
  kNewCatalog = 1,
  kUpdateProducts = 2,
  kUpdatePrices = 3,
};

// The dispatcher's program-wide state: which section is being read and the
// element and attributes the section readers share.
struct DispatchState {
  int section = 0;                            // 0 none, 1 header, 5, 6, 7, 8
  std::optional<std::string> currentElement;  // most recently started element
  AttributeTable attributeTable;              // as the current reader recorded it
};

// What a run did, for the summary at its end.
struct RunCounters {
  std::int64_t articlesInserted = 0;
  std::int64_t articlesUpdated = 0;
  std::int64_t articlesDeleted = 0;
  std::int64_t articlesSkipped = 0;   // refused or not found
  std::int64_t pricesWritten = 0;
  std::int64_t placementsWritten = 0;
  std::int64_t groupsWritten = 0;
};

// The run-wide values, made at program start and passed by reference.
struct RunValues {
  int transactionKind = kNoTransaction;
  bool catalogAlreadyUploaded = false;
  bool validationRunning = false;
  bool runSucceeded = true;
  bool validationErrorsReported = false;
  // PROPERTYID -> last SEQUENCEID given to a listed value of that property.
  std::map<std::int32_t, std::int32_t> listedProperties;
  DeferredReferences deferredReferences;
  // The placements this run wrote, which answer product look-ups (optimised runs).
  RunPlacements placements;
  RunCounters counters;
};

}  // namespace zorvan::bmecat
