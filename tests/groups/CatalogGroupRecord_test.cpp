// The group record's filling and clearing, without a database.
#include <gtest/gtest.h>

#include "base/Messages.h"
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/RunValues.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "groups/CatalogGroupRecord.h"

namespace zorvan::groups {
namespace {

// Feeds one CatalogGroupRecord the way a parser would, by element name, text and attributes, and
// reads the result back through its getters. SetValue gathers the pieces, EndMimeSource closes the
// first image, and Reset readies the record for the next group. Each test gets its own fixture,
// but the cases of a table share one record, so those loops reset it before each case. The log,
// store and run values are declared before the record because it is constructed from them.
class GroupRecordTest : public ::testing::Test {
 protected:
  MessageTable messages{Language::English};
  UploadLog log{messages};
  db::ColumnSizes sizes;
  db::ConnectionSlots slots;
  bmecat::CatalogStore store{sizes, slots};
  bmecat::RunValues values;
  const bmecat::AttributeTable none;
  // The first width limits both GROUP_ID and PARENT_ID, the second the name and the third the
  // description, as the narrow record further down shows.
  CatalogGroupRecord record{log, store, values, GroupWidths{50, 50, 250, 255}};
};

TEST_F(GroupRecordTest, GroupOrderIsTheLeadingNumber) {
  const struct {
    const char* text;
    // Leading blanks and a sign are accepted and reading stops at the first other character, so
    // "-3x" gives -3. A text without a leading number gives 0, and a value beyond 32 bits is held
    // at 2147483647 instead of wrapping.
    std::int32_t sequence;
  } cases[] = {{"12", 12}, {"abc", 0}, {"", 0}, {"  7", 7}, {"-3x", -3}, {"+4", 4}, {"99999999999", 2147483647}};
  for (const auto& c : cases) {
    record.Reset();
    record.SetValue("GROUP_ORDER", c.text, none);
    EXPECT_EQ(record.sequence(), c.sequence) << c.text;
  }
}

TEST_F(GroupRecordTest, TypeAttributeSetsTheNodeType) {
  const struct {
    const char* before;  // type already taken, or nullptr
    const char* type;
    // A later type can turn a leaf into an inner node, but an empty one leaves the leaf as it is.
    // On a fresh record an unknown type gives an inner node.
    std::int32_t nodeType;
  } cases[] = {{nullptr, "leaf", kLeafNode}, {nullptr, "node", kInnerNode}, {nullptr, "root", kInnerNode},
               {"leaf", "node", kInnerNode}, {"leaf", "Leaf", kLeafNode}, {"leaf", "", kLeafNode},
               {nullptr, "unknown", kInnerNode}};
  for (const auto& c : cases) {
    record.Reset();
    if (c.before != nullptr) record.SetValue("CATALOG_STRUCTURE", "", {{"type", c.before}});
    record.SetValue("CATALOG_STRUCTURE", "", {{"type", c.type}});
    EXPECT_EQ(record.nodeType(), c.nodeType) << (c.before ? c.before : "-") << " then " << c.type;
  }
  record.Reset();
  record.SetNodeType("leaf");
  EXPECT_EQ(record.nodeType(), kLeafNode);
  record.SetValue("CATALOG_STRUCTURE", "", none);  // no type attribute: kept
  EXPECT_EQ(record.nodeType(), kLeafNode);
}

// Text may arrive in several pieces, so SetValue appends. A lone "&" in the user-defined
// extensions is stored escaped again as "&amp;".
TEST_F(GroupRecordTest, TextsAreAppendedAndOnlyImagesGiveASource) {
  record.SetValue("GROUP_NAME", "Pumps", none);
  record.SetValue("GROUP_NAME", "Valves", none);
  record.SetValue("USER_DEFINED_EXTENSIONS", "a", none);
  record.SetValue("USER_DEFINED_EXTENSIONS", "b", none);
  record.SetValue("USER_DEFINED_EXTENSIONS", "&", none);
  // The type decides about the source that follows it, so MIME_TYPE has to come first: the source
  // after application/pdf is dropped.
  record.SetValue("MIME_TYPE", "application/pdf", none);
  record.SetValue("MIME_SOURCE", "ignored.pdf", none);
  record.SetValue("MIME_TYPE", "image/png", none);
  record.SetValue("MIME_SOURCE", "taken", none);
  record.SetValue("MIME_SOURCE", ".png", none);
  // Until this call the pieces "taken" and ".png" still join to one name.
  record.EndMimeSource();
  // The first image is the group's: a later one does not join it.
  record.SetValue("MIME_TYPE", "image/gif", none);
  record.SetValue("MIME_SOURCE", "later.gif", none);
  record.EndMimeSource();
  record.SetValue("SOMETHING_ELSE", "x", none);
  EXPECT_EQ(record.groupName(), "PumpsValves");
  EXPECT_EQ(record.userDefinedExtension(), "ab&amp;");
  EXPECT_EQ(record.mimeSource(), "taken.png");
  EXPECT_TRUE(record.hasData());
}

TEST_F(GroupRecordTest, EmptyTextStillMarksTheRecord) {
  EXPECT_FALSE(record.hasData());
  // Any element counts as data, even one that brings neither text nor attributes.
  record.SetValue("CATALOG_STRUCTURE", "", none);
  EXPECT_TRUE(record.hasData());
}

TEST_F(GroupRecordTest, FieldsNeverGrowPastTheirColumns) {
  CatalogGroupRecord narrow{log, store, values, GroupWidths{3, 4, 5, 0}};
  narrow.SetValue("GROUP_ID", "123456", none);
  narrow.SetValue("PARENT_ID", "abcdef", none);
  narrow.SetValue("GROUP_NAME", "Schraubenschlüssel", none);
  // Widths count characters, not bytes: the five letters kept here take ten bytes in UTF-8, and
  // none is cut in half.
  narrow.SetValue("GROUP_DESCRIPTION", "äöüßé-more", none);
  EXPECT_EQ(narrow.groupId(), "123");
  EXPECT_EQ(narrow.parentId(), "abc");
  EXPECT_EQ(narrow.groupName(), "Schr");
  EXPECT_EQ(narrow.groupDescription(), "äöüßé");
  narrow.SetValue("MIME_TYPE", "image/jpeg", none);
  narrow.SetValue("MIME_SOURCE", std::string(300, 'x'), none);
  // The image source is cut at a fixed capacity of its own, not at one of the four widths.
  EXPECT_EQ(narrow.mimeSource().size(), static_cast<std::size_t>(kGroupMimeSourceCapacity));
}

TEST_F(GroupRecordTest, ResetEmptiesEverything) {
  record.SetValue("GROUP_ID", "1", none);
  record.SetValue("GROUP_NAME", "n", none);
  record.SetValue("GROUP_DESCRIPTION", "d", none);
  record.SetValue("PARENT_ID", "0", none);
  record.SetValue("GROUP_ORDER", "5", none);
  record.SetValue("CATALOG_STRUCTURE", "", {{"type", "leaf"}});
  record.SetValue("USER_DEFINED_EXTENSIONS", "u", none);
  record.SetValue("MIME_TYPE", "image/jpeg", none);
  record.SetValue("MIME_SOURCE", "a.jpg", none);
  record.EndMimeSource();
  record.Reset();
  EXPECT_FALSE(record.hasData());
  EXPECT_TRUE(record.groupId().empty());
  EXPECT_TRUE(record.groupName().empty());
  EXPECT_TRUE(record.groupDescription().empty());
  EXPECT_TRUE(record.parentId().empty());
  EXPECT_EQ(record.sequence(), 0);
  // An inner node is the default type, so a leaf must not pass its type on to the next group.
  EXPECT_EQ(record.nodeType(), kInnerNode);
  EXPECT_TRUE(record.userDefinedExtension().empty());
  EXPECT_TRUE(record.mimeSource().empty());
  EXPECT_FALSE(record.mimeIsImage());
  // The next group's source is not taken because the earlier one was an image.
  record.SetValue("MIME_SOURCE", "b.jpg", none);
  EXPECT_TRUE(record.mimeSource().empty());
  // The group before had its image: the next group's first image is its own.
  record.SetValue("MIME_TYPE", "image/gif", none);
  record.SetValue("MIME_SOURCE", "c.gif", none);
  EXPECT_EQ(record.mimeSource(), "c.gif");
}

}  // namespace
}  // namespace zorvan::groups
