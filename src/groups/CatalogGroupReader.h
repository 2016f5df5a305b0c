#pragma once
// The reader of the CATALOG_GROUP_SYSTEM section: fills the batch of ten group
// records and has the store write it after every tenth group and at the
// section's end. Groups are written in document order; a group whose parent
// comes later waits for it (WaitingGroups) until the section ends. A group id
// read a second time is refused.
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/BoundedText.h"
#include "base/Result.h"
#include "bmecat/ExtensionBlock.h"
#include "bmecat/RunContext.h"
#include "bmecat/SectionReader.h"
#include "groups/WaitingGroups.h"

namespace zorvan::groups {

class CatalogGroupRecord;

class CatalogGroupReader : public bmecat::SectionReader {
 public:
  explicit CatalogGroupReader(bmecat::RunContext& context) : context_(context), waiting_(context.connections) {}

  // Returns S_OK, or the failure code when the batch cannot be made. A failure
  // raised while the batch is written travels on (Save itself never raises).
  Result OnEvent(std::string_view text, const bmecat::Attributes* attributes, bmecat::EventKind kind) override;

  // Groups started since the batch was last written (0 to 10).
  int groupCount() const { return groupCount_; }

 private:
  bool BatchExists() const;
  // The record at position `groupCount_` (from 1), or nullptr.
  CatalogGroupRecord* CurrentGroup() const;
  void WriteBatch();
  // The extension field of the group being read, or nullptr.
  BoundedText* ExtensionField() const;
  // Refuses (empties) a group whose id an earlier group of the document had.
  void RefuseRepeatedId(CatalogGroupRecord& group);
  // Names the attributes of a start tag that no column takes, as the group's
  // or, before the first group, the group system's.
  void NoteUnreadAttributes(std::string_view element, const bmecat::Attributes& attributes);

  bmecat::RunContext& context_;
  int groupCount_ = 0;
  // A group's USER_DEFINED_EXTENSIONS block while it is read.
  bmecat::ExtensionBlock extension_;
  WaitingGroups waiting_;
  // The elements a group gives once (GROUP_ID, GROUP_NAME, GROUP_DESCRIPTION,
  // PARENT_ID, GROUP_ORDER) that the current group has given, one bit each;
  // and whether the current element is such a one given again.
  unsigned givenOnce_ = 0;
  bool repeated_ = false;
  // The group ids of the document read so far.
  std::unordered_set<std::string> groupIdsRead_;
};

}  // namespace zorvan::groups
