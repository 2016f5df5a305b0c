// Filling, routing and clearing of the feature system records, without a database.
#include <gtest/gtest.h>

#include "base/Messages.h"
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/RunValues.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "features/FeatureRecords.h"

namespace zorvan::features {
namespace {

// The order of the members matters: C++ builds them as declared, and the log needs the messages,
// the store needs sizes and slots, and the record needs log, store and values. The widths of 60
// are wide enough that no text in the tests using this record is cut.
class FeatureRecordTest : public ::testing::Test {
 protected:
  MessageTable messages{Language::English};
  UploadLog log{messages};
  db::ColumnSizes sizes;
  db::ConnectionSlots slots;
  bmecat::CatalogStore store{sizes, slots};
  bmecat::RunValues values;
  const bmecat::AttributeTable none;
  FeatureSystemRecord record{FeatureEnvironment{log, store, values}, FeatureWidths{60, 60, 60}};
};

TEST_F(FeatureRecordTest, OrderIsTheLeadingNumber) {
  const struct {
    const char* text;
    std::int32_t order;
  } cases[] = {{"12abc", 12}, {"abc", 0}, {" 3", 3}, {"-2", -2}, {"", 0}};
  for (const auto& c : cases) {
    // Slot 0 is used again in each round, so it is emptied first and the order read back can only
    // come from this case's text.
    record.Reset(kResetAll);
    // The last two arguments say where the parser stands and which template slot is meant; the
    // tests pass -1 for the slot while no template is open.
    record.SetValue("FT_ORDER", c.text, none, kInTemplate, 0);
    EXPECT_EQ(record.templateAt(0).order(), c.order) << c.text;
  }
}

TEST_F(FeatureRecordTest, TextsGoToTheGroupOrToTheirTemplateSlot) {
  record.SetValue("FEATURE_GROUP_ID", "G1", none, kBeforeGroups, -1);  // before any group: nowhere
  EXPECT_TRUE(record.group().featureGroupId().empty());
  record.SetValue("FEATURE_GROUP_ID", "G1", none, kInGroup, -1);
  record.SetValue("FEATURE_GROUP_NAME", "Elec", none, kInGroup, -1);
  // Later text is added to the earlier one instead of replacing it: "Elec" and "trical" give
  // "Electrical".
  record.SetValue("FEATURE_GROUP_NAME", "trical", none, kInGroup, -1);  // a name in two pieces
  record.SetValue("FT_NAME", "ignored in a group", none, kInGroup, -1);
  EXPECT_EQ(record.group().featureGroupId(), "G1");
  EXPECT_EQ(record.group().featureGroupName(), "Electrical");

  record.SetValue("FT_NAME", "Voltage", none, kInTemplate, 0);
  // Slot 1 is left out on purpose. The count follows the highest slot used, so slots 0 and 2 give
  // 3, not 2.
  record.SetValue("FT_NAME", "Current", none, kInTemplate, 2);
  EXPECT_EQ(record.templateCount(), 3);
  record.SetValue("FT_NAME", "outside", none, kInTemplate, -1);  // after a batch was saved
  // Slots run from 0 to 9, so 10 is the first index past the end; like -1 it is dropped without
  // touching the count.
  record.SetValue("FT_NAME", "outside", none, kInTemplate, 10);
  EXPECT_EQ(record.templateCount(), 3);
  EXPECT_EQ(record.templateAt(0).name(), "Voltage");
  EXPECT_EQ(record.templateAt(2).name(), "Current");
}

// The type counts only on FEATURE_TEMPLATE itself and only in this exact spelling. Other case,
// another value or no attribute leaves the template listed.
TEST_F(FeatureRecordTest, FreeEntryComesFromTheTemplatesTypeAttribute) {
  const struct {
    const char* element;
    const char* type;  // nullptr: no attribute
    std::int32_t dataType;
  } cases[] = {{"FEATURE_TEMPLATE", "free_entry", kFreeEntry}, {"FEATURE_TEMPLATE", "Free_Entry", kListed},
               {"FEATURE_TEMPLATE", "list", kListed},         {"FEATURE_TEMPLATE", nullptr, kListed},
               {"FT_NAME", "free_entry", kListed}};
  for (const auto& c : cases) {
    // Without this the free entry set by the first case would still be in slot 0 and hide a wrong
    // result in the next ones.
    record.Reset(kResetTemplates);
    bmecat::AttributeTable attributes;
    // The key is added only when there is a type, so the nullptr case tests a missing attribute
    // and not an empty one.
    if (c.type != nullptr) attributes["type"] = c.type;
    record.SetValue(c.element, "", attributes, kInTemplate, 0);
    EXPECT_EQ(record.templateAt(0).dataType(), c.dataType) << c.element << " " << (c.type ? c.type : "-");
  }
}

TEST_F(FeatureRecordTest, ResetKinds) {
  record.SetValue("FEATURE_GROUP_ID", "G1", none, kInGroup, -1);
  record.SetValue("FT_NAME", "A", none, kInTemplate, 0);
  record.SetValue("FT_ORDER", "4", none, kInTemplate, 0);
  record.SetValue("FEATURE_TEMPLATE", "", {{"type", "free_entry"}}, kInTemplate, 0);

  record.Reset(7);  // not a reset kind: nothing
  EXPECT_EQ(record.templateCount(), 1);

  record.Reset(kResetTemplates);
  EXPECT_EQ(record.templateCount(), 0);
  // A slot can still be read after the reset, although the count is 0, and then shows its
  // defaults.
  EXPECT_TRUE(record.templateAt(0).name().empty());
  EXPECT_EQ(record.templateAt(0).order(), 0);
  EXPECT_EQ(record.templateAt(0).dataType(), kListed);
  EXPECT_EQ(record.group().featureGroupId(), "G1");  // the group stays across batches

  record.Reset(kResetAll);
  EXPECT_TRUE(record.group().featureGroupId().empty());
}

// The width is counted in characters, not bytes: "Länge" cut to 4 gives "Läng", which is 5 bytes
// in UTF-8. A cut at 4 bytes would give "Län".
TEST_F(FeatureRecordTest, NamesNeverGrowPastTheirColumns) {
  FeatureSystemRecord narrow{FeatureEnvironment{log, store, values}, FeatureWidths{2, 3, 4}};
  narrow.SetValue("FEATURE_GROUP_ID", "G123", none, kInGroup, -1);
  narrow.SetValue("FEATURE_GROUP_NAME", "Electrical", none, kInGroup, -1);
  narrow.SetValue("FT_NAME", "Länge", none, kInTemplate, 0);
  EXPECT_EQ(narrow.group().featureGroupId(), "G1");
  EXPECT_EQ(narrow.group().featureGroupName(), "Ele");
  EXPECT_EQ(narrow.templateAt(0).name(), "Läng");
}

}  // namespace
}  // namespace zorvan::features
