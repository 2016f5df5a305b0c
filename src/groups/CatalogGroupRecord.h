#pragma once
// One catalog group of the CATALOG_GROUP_SYSTEM section, held in the batch of
// ten the section store makes. Its Save writes the group as a CATALOGNODE row
// (and, for a leaf, a PRODUCTCATEGORY row) linked to its parent node.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "base/BoundedText.h"
#include "base/Result.h"
#include "bmecat/Attributes.h"
#include "bmecat/MimeImage.h"
#include "bmecat/PendingObject.h"

namespace zorvan {
class UploadLog;
}
namespace zorvan::db {
class ColumnSizes;
class Connection;
}  // namespace zorvan::db
namespace zorvan::bmecat {
class CatalogStore;
struct RunValues;
}  // namespace zorvan::bmecat

namespace zorvan::groups {

// Capacity of mimeSource, a fixed field.
inline constexpr int kGroupMimeSourceCapacity = 259;

// The capacities of the bounded text fields, from the CATALOGNODE columns.
struct GroupWidths {
  int groupId = 0;           // CATALOGNODE.GROUPID (also sizes parentId)
  int groupName = 0;         // CATALOGNODE.NODENAME
  int groupDescription = 0;  // CATALOGNODE.NODEDESCRIPTION
  // PRODUCTCATEGORY.CATEGORYNAME: the leaf's category name is cut to it (the
  // same rule as every bounded field); 0 when the column was not read, and
  // the name is then kept whole.
  int categoryName = 0;
  // CATALOGNODE.USERDEFINEDEXTENSION (see bmecat::ExtensionCapacity);
  // widths made without it keep the block whole.
  int userDefinedExtension = BoundedText::kUnlimited;

  static GroupWidths From(db::ColumnSizes& sizes);
};

// What the last Save did with the group.
enum class SaveOutcome {
  NotSaved,        // not saved since the record was filled (or it holds no group)
  Written,         // the node was written
  WaitsForParent,  // its parent is not known yet and may still come (see MayWaitForParent)
  Skipped,         // refused: logged, nothing (more) to do
};

// nodeType values.
inline constexpr std::int32_t kInnerNode = 0;  // "root" or "node"
inline constexpr std::int32_t kLeafNode = 1;   // "leaf"

// The element a group's warnings and errors name it by.
inline constexpr std::string_view kGroupRecordElement = "CATALOG_STRUCTURE";

class CatalogGroupRecord : public bmecat::PendingObject {
 public:
  // `store` gives the registered catalog header; `values` counts the groups written.
  CatalogGroupRecord(UploadLog& log, bmecat::CatalogStore& store, bmecat::RunValues& values,
                     const GroupWidths& widths);
  // Its fields point at its owner_.
  CatalogGroupRecord(const CatalogGroupRecord&) = delete;
  CatalogGroupRecord& operator=(const CatalogGroupRecord&) = delete;

  // Stores one trimmed piece of text of `elementName`; marks the record as
  // holding a group. `attributes` are those of CATALOG_STRUCTURE while it is
  // the current element, empty otherwise.
  void SetValue(std::string_view elementName, std::string_view text, const bmecat::AttributeTable& attributes);
  // Takes the group's type from the `type` attribute of its CATALOG_STRUCTURE
  // start tag: "root" and "node" give 0, "leaf" 1, anything else keeps it.
  void SetNodeType(std::string_view type);
  // A MIME_SOURCE ends: the group's image is the first one.
  void EndMimeSource() { image_.EndSource(mimeSource_); }
  // Back to the empty record.
  void Reset();
  // The document line of the group's CATALOG_STRUCTURE start tag.
  void SetLine(int line) { line_ = line; }
  int line() const { return line_; }

  // While set, a parent that is not found leaves the group unwritten and
  // without a message, as WaitsForParent: the reader writes it again once the
  // parent has been written, and reports it with ReportMissingParent when the
  // group system ends without it. Cleared by Reset.
  void MayWaitForParent(bool mayWait) { mayWaitForParent_ = mayWait; }
  // Logs that the parent is not in the catalog structure (message 102 and the
  // group's ids); the group stays unwritten.
  void ReportMissingParent();
  SaveOutcome outcome() const { return outcome_; }
  // Whether GROUP_ID was longer than its column (the group is then refused).
  bool groupIdOverlong() const { return groupId_.overlong(); }

  // Writes the group. Never raises: failures are logged and skip the group.
  // Returns S_OK, or E_FAIL when the node's recordset cannot be made or opened.
  Result Save(db::Connection* catalog, db::Connection* common) override;
  // Inserts the leaf's PRODUCTCATEGORY row and sets categoryId. Logs its own
  // failure (categoryId then stays 0); a failure reading the new id is raised.
  Result InsertProductCategory(db::Connection* catalog);

  const std::string& groupId() const { return groupId_.str(); }
  const std::string& groupName() const { return groupName_.str(); }
  const std::string& groupDescription() const { return groupDescription_.str(); }
  const std::string& parentId() const { return parentId_.str(); }
  std::int32_t nodeType() const { return nodeType_; }
  std::int32_t parentNodeId() const { return parentNodeId_; }
  std::int32_t sequence() const { return sequence_; }
  std::int32_t categoryId() const { return categoryId_; }
  bool hasData() const { return hasData_; }
  // The USER_DEFINED_EXTENSIONS block's content as XML text.
  const std::string& userDefinedExtension() const { return userDefinedExtension_.str(); }
  BoundedText& userDefinedExtensionText() { return userDefinedExtension_; }
  const std::string& mimeSource() const { return mimeSource_.str(); }
  bool mimeIsImage() const { return image_.isImage(); }

 private:
  // Logs which group a failure concerns and what the database said.
  void LogGroupContext(int level, bool detailFollows = false) const;
  void LogFailureDetail(int level, const std::exception& failure) const;
  // Refuses the group when its GROUP_ID or PARENT_ID is longer than the
  // column: cut, it would be the key of another group. True when refused.
  bool RefuseOverlongKeys() const;

  UploadLog& log_;
  bmecat::CatalogStore& store_;
  bmecat::RunValues& values_;

  BoundedText groupId_;
  // Names the group in the line that follows a cut warning.
  FieldOwner owner_;
  BoundedText groupName_;
  BoundedText groupDescription_;
  BoundedText parentId_;
  std::int32_t nodeType_ = kInnerNode;
  std::int32_t parentNodeId_ = 0;
  std::int32_t sequence_ = 0;
  std::int32_t categoryId_ = 0;
  bool hasData_ = false;
  BoundedText userDefinedExtension_;
  BoundedText mimeSource_;
  // The first image's source; later images are logged, not stored.
  bmecat::FirstImage image_;
  int categoryNameWidth_ = 0;
  bool mayWaitForParent_ = false;
  SaveOutcome outcome_ = SaveOutcome::NotSaved;
  int line_ = 0;
};

}  // namespace zorvan::groups
