/*
 * Collects the fields of one catalog group while its text arrives and empties them again for the
 * next group. SetValue sends each piece of text by its element name to a bounded column field, the
 * order number, the node type or the image, and notes as unloaded what no column takes. Bounded
 * fields grow by appending, so an element may arrive in several pieces, but Reset has to run
 * before the record takes another group.
 */
#include "groups/CatalogGroupRecord.h"

#include "base/LeadingNumber.h"
#include "base/UploadLog.h"
#include "bmecat/ExtensionBlock.h"
#include "bmecat/RunValues.h"
#include "db/ColumnSizes.h"

namespace zorvan::groups {
namespace {

constexpr int kLaterImageMessage = 429;  // group id, image stored, image not stored
constexpr int kGroupTextStored = 456;  // group, element, stored text
constexpr int kGroupTextCut = 662;  // group, element, characters, bytes, end, text cut off

}  // namespace

// Reads the widths once for the records to be built from. The extension's width alone is converted
// first, by ExtensionCapacity; the others are used as the column gives them.
GroupWidths GroupWidths::From(db::ColumnSizes& sizes) {
  GroupWidths widths;
  widths.groupId = sizes.ColumnWidth("CATALOGNODE.GROUPID");
  widths.groupName = sizes.ColumnWidth("CATALOGNODE.NODENAME");
  widths.groupDescription = sizes.ColumnWidth("CATALOGNODE.NODEDESCRIPTION");
  widths.categoryName = sizes.ColumnWidth("PRODUCTCATEGORY.CATEGORYNAME");
  widths.userDefinedExtension = bmecat::ExtensionCapacity(sizes.ColumnWidth("CATALOGNODE.USERDEFINEDEXTENSION"));
  return widths;
}

// The group id and parent id refuse overflow, because a cut key could match another group. The
// owner_ entry keeps the address of the group id's string, not a copy, so a later warning shows
// the id as it stands then; groupId_ must stay declared ahead of owner_ for this.
CatalogGroupRecord::CatalogGroupRecord(UploadLog& log, bmecat::CatalogStore& store, bmecat::RunValues& values,
                                       const GroupWidths& widths)
    : log_(log),
      store_(store),
      values_(values),
      groupId_(widths.groupId, Overflow::Refuse),
      owner_{kGroupTextStored, &groupId_.str(), kGroupTextCut},
      groupName_(widths.groupName),
      groupDescription_(widths.groupDescription),
      parentId_(widths.groupId, Overflow::Refuse),
      userDefinedExtension_(widths.userDefinedExtension),
      mimeSource_(kGroupMimeSourceCapacity),
      categoryNameWidth_(widths.categoryName) {
  // Only these four fields get the owner. They keep a pointer into this very object, which is why
  // the record cannot be copied.
  for (BoundedText* field : {&groupName_, &groupDescription_, &userDefinedExtension_, &mimeSource_})
    field->SetOwner(&owner_);
}

void CatalogGroupRecord::SetNodeType(std::string_view type) {
  if (type == "root" || type == "node") {
    nodeType_ = kInnerNode;
  } else if (type == "leaf") {
    nodeType_ = kLeafNode;
  }
}

void CatalogGroupRecord::SetValue(std::string_view elementName, std::string_view text,
                                  const bmecat::AttributeTable& attributes) {
  // Set for any element, even with empty text. The reader skips its check for repeated ids on a
  // record where this is still false.
  hasData_ = true;
  if (elementName == "GROUP_ID") {
    groupId_.Append(text, log_, elementName);
  } else if (elementName == "GROUP_NAME") {
    groupName_.Append(text, log_, elementName);
  } else if (elementName == "GROUP_DESCRIPTION") {
    groupDescription_.Append(text, log_, elementName);
  } else if (elementName == "PARENT_ID") {
    parentId_.Append(text, log_, elementName);
  } else if (elementName == "GROUP_ORDER") {
    sequence_ = LeadingNumber(text);
  } else if (elementName == "CATALOG_STRUCTURE") {
    const auto type = attributes.find("type");
    // A missing type becomes an empty view, which SetNodeType ignores, so the type taken earlier
    // from the start tag stays.
    SetNodeType(type == attributes.end() ? std::string_view() : std::string_view(type->second));
  } else if (elementName == "USER_DEFINED_EXTENSIONS") {
    // Text directly inside the block, escaped as the reader writes the block.
    std::string escaped;
    bmecat::AppendEscapedText(escaped, text);
    userDefinedExtension_.Append(escaped, log_, elementName);
  } else if (elementName == "MIME_TYPE") {
    image_.TakeType(text);
  } else if (elementName == "MIME_SOURCE") {
    const bmecat::FirstImage::Source source = image_.TakeSource(text, mimeSource_, log_, elementName);
    // The image has seen the piece by now; an empty one has no value worth naming in a message.
    if (text.empty()) return;
    // The node keeps one image: a later one is named (the first as a
    // warning), as is a source of another type than an image.
    if (source == bmecat::FirstImage::Source::LaterImage)
      values_.unloadedValues.NoteAs(log_, bmecat::UnloadedRecord::Group, elementName, kLaterImageMessage,
                                    groupId_.str(), mimeSource_.str(), std::string(text));
    else if (source == bmecat::FirstImage::Source::NotImage)
      values_.unloadedValues.Note(log_, bmecat::UnloadedRecord::Group, groupId_.str(), elementName, text);
  } else if (!text.empty()) {
    // KEYWORD, MIME_DESCR, MIME_PURPOSE...: no column takes them.
    values_.unloadedValues.Note(log_, bmecat::UnloadedRecord::Group, groupId_.str(), elementName, text);
  }
}

// Restores what a group may have changed, since the reader fills the same record again in a later
// batch. Were a text field left out, the next group would run on from it: "A1" followed by "B2"
// would become "A1B2". The widths and the owner links belong to the record and stay.
void CatalogGroupRecord::Reset() {
  groupId_.Clear();
  groupName_.Clear();
  groupDescription_.Clear();
  parentId_.Clear();
  nodeType_ = kInnerNode;
  parentNodeId_ = 0;
  sequence_ = 0;
  categoryId_ = 0;
  hasData_ = false;
  userDefinedExtension_.Clear();
  mimeSource_.Clear();
  image_.Reset();
  mayWaitForParent_ = false;
  // Keeps the reader from taking the previous group's result for that of the next one, which would
  // hold it or write its children wrongly.
  outcome_ = SaveOutcome::NotSaved;
  line_ = 0;
}

}  // namespace zorvan::groups
