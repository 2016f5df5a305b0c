// The feature system reader and the property writers on a real database
// (SQLite and PostgreSQL), fed by the real dispatcher and parser or by events.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "features/FeatureSystemReader.h"
#include "features/Section.h"
#include "groups/WriterHarness.h"
#include "support/ServerFixture.h"

namespace zorvan::features {
namespace {

using testsupport::EventFeeder;
using testsupport::WriterHarness;

// These tests drive the feature system reader in two ways: by single events, where the moment of
// each save matters, and by a parsed XML text, where only the outcome does. Reader and record
// factory are made from the context of one harness, which also gives the tests the database
// connection, the log and the run's values. Each test registers a catalog first, because the
// groups are stored for its supplier. Rows, log lines and run values all outlast a single
// document, so later checks in a test build on earlier loads, and some values are cleared in
// between to act as a new run.
class PropertyWriterTest : public testsupport::BackendTest {
 protected:
  void SetUp() override {
    testsupport::BackendTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    // The harness comes first, as the factory and the reader are both made from its context. The
    // factory has to be in the store before a reader is fed.
    harness.emplace(GetParam());
    harness->store().SetFactory(bmecat::kFeatureSystemKind, MakeFactory(harness->context()));
    reader = MakeReader(harness->context());
  }

  std::int64_t Count(const std::string& table) { return harness->Count("SELECT COUNT(*) FROM " + table); }
  std::int32_t PropertyId(const std::string& name) {
    // The name is bound as a parameter, so names with an apostrophe such as Inch 1/2' can be
    // looked up as they are.
    return db::LookupNumber("SELECT PROPERTYID FROM PROPERTY WHERE PROPERTYNAME = ?", &harness->connection(), {name});
  }
  std::int32_t DataType(const std::string& name) {
    return db::LookupNumber("SELECT DATATYPE FROM PROPERTY WHERE PROPERTYNAME = ?", &harness->connection(), {name});
  }
  bool Parse(const std::string& featureSystem) {
    // A fresh reader per document, as each run has its own.
    reader = MakeReader(harness->context());
    // Only the feature section gets a reader. The wrapped text has no header either: supplier and
    // catalog come from RegisterCatalog, which has to be called before.
    bmecat::SectionReaders readers;
    readers.features = reader.get();
    return harness->Parse("<BMECAT version=\"1.2\"><T_NEW_CATALOG>" + featureSystem + "</T_NEW_CATALOG></BMECAT>",
                          readers);
  }

  // Declared before the reader and therefore destroyed after it, so the context outlives the
  // reader made from it.
  std::optional<WriterHarness> harness;
  std::unique_ptr<bmecat::SectionReader> reader;
};

// Adding 100 gives all names the same length, Feature 101 to Feature 125, so none is the beginning
// of another as Feature 1 would be of Feature 10.
std::string TemplateName(int i) { return "Feature " + std::to_string(100 + i); }

// A group with `templates` laid-out templates, fed as events.
void FeedGroup(EventFeeder& feed, const std::string& id, int templates, std::vector<std::int64_t>* written = nullptr,
               const std::function<std::int64_t()>& count = {}) {
  feed.Start("FEATURE_GROUP");
  feed.Element("FEATURE_GROUP_ID", id);
  feed.Element("FEATURE_GROUP_NAME", "Group " + id);
  for (int i = 1; i <= templates; ++i) {
    // Just the third template is a free entry, which gives the tests one exception to look for
    // among the listed ones.
    feed.Start("FEATURE_TEMPLATE", i == 3 ? std::vector<std::pair<std::string, std::string>>{{"type", "free_entry"}}
                                          : std::vector<std::pair<std::string, std::string>>{});
    // An empty text event between the start tag and the first child, where a laid-out document has
    // its white space. The type read from the start tag must survive it.
    feed.Text("");
    feed.Element("FT_NAME", TemplateName(i));
    feed.Element("FT_ORDER", std::to_string(i));
    feed.End("FEATURE_TEMPLATE");
    // Taken after each template's end, so written[i] is the count after template i + 1. A caller
    // that passes the vector must pass the function too, as calling an empty one throws.
    if (written != nullptr) written->push_back(count());
  }
  // This event saves whatever the last full batch left over. The tests feed no end of the
  // FEATURE_SYSTEM and need none.
  feed.End("FEATURE_GROUP");
}

TEST_P(PropertyWriterTest, TwentyFiveTemplatesAreSavedInThreeBatches) {
  harness->RegisterCatalog("ACME", 1);
  EventFeeder feed(*reader);
  feed.Start("FEATURE_SYSTEM");
  feed.Element("FEATURE_SYSTEM_NAME", "FS");
  std::vector<std::int64_t> written;
  FeedGroup(feed, "G1", 25, &written, [this] { return Count("PROPERTY"); });
  // The index is one behind the template: after the 9th nothing is saved, the 10th writes ten
  // rows, the 19th still shows ten, the 20th makes it twenty, and the 25th leaves five waiting for
  // the group's end.
  EXPECT_EQ(written[8], 0);
  EXPECT_EQ(written[9], 10);
  EXPECT_EQ(written[18], 10);
  EXPECT_EQ(written[19], 20);
  EXPECT_EQ(written[24], 20);
  EXPECT_EQ(Count("PROPERTY"), 25);  // the group's end saved the last five
  EXPECT_EQ(Count("PROPERTYGROUP"), 1);
  EXPECT_EQ(Count("PROPSBYPROPGROUP"), 25);
  // The second and third batch find the group they wrote first.
  EXPECT_EQ(harness->LogLinesWith("Property Group: Group G1 already present for supplier: ACME."), 2);
  const std::int32_t group = db::LookupNumber("SELECT PROPERTYGROUPID FROM PROPERTYGROUP", &harness->connection());
  // All 25 mappings carry the id of the one group, so the batches that only found it used the same
  // id as the batch that inserted it.
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM PROPSBYPROPGROUP WHERE PROPERTYGROUPID = ?", {std::int64_t{group}}), 25);
  // Template 17 is the seventh of the second batch, yet its sequence is 17: the number comes from
  // the template and not from its place in the batch.
  EXPECT_EQ(harness->Count("SELECT SEQUENCE FROM PROPSBYPROPGROUP WHERE PROPERTYID = ?",
                           {std::int64_t{PropertyId(TemplateName(17))}}),
            17);
  // Free entry is stored as 1, and a template without a type as 3.
  EXPECT_EQ(DataType(TemplateName(3)), 1);
  EXPECT_EQ(DataType(TemplateName(4)), 3);
  // Every listed property made here waits for its first value; the free one does not.
  EXPECT_EQ(harness->values().listedProperties.size(), 24u);
  EXPECT_EQ(harness->values().listedProperties.count(PropertyId(TemplateName(3))), 0u);
  // The entry of a new listed property starts at 0. Looking it up with at() also fails the test if
  // the entry is missing.
  EXPECT_EQ(harness->values().listedProperties.at(PropertyId(TemplateName(4))), 0);
  EXPECT_EQ(harness->LogLinesWith("[ERROR]"), 0) << harness->LogText();
}

TEST_P(PropertyWriterTest, ExactlyTenTemplatesSaveTheGroupAgainWithoutTemplates) {
  harness->RegisterCatalog("ACME", 1);
  EventFeeder feed(*reader);
  feed.Start("FEATURE_SYSTEM");
  // The tenth template fills the batch exactly, so the group's end has no templates left but still
  // saves the group.
  FeedGroup(feed, "G1", 10);
  EXPECT_EQ(Count("PROPERTY"), 10);
  EXPECT_EQ(Count("PROPSBYPROPGROUP"), 10);
  // The save at the tenth template inserts the group, and the one at the group's end finds it: one
  // line.
  EXPECT_EQ(harness->LogLinesWith("already present for supplier"), 1);
  // Capitals and the blank keep the "Property Group:" line out of this count. A template saved a
  // second time would show up as already present or already mapped.
  EXPECT_EQ(harness->LogLinesWith("PROPERTY "), 0) << harness->LogText();  // no template saved twice
}

TEST_P(PropertyWriterTest, GroupsAreTheSuppliersAndPropertiesAreSharedByName) {
  // Another supplier's catalog made the property "Colour" and group G1 before.
  harness->RegisterCatalog("OTHER", 2, "CAT-0");
  ASSERT_TRUE(Parse("<FEATURE_SYSTEM><FEATURE_GROUP><FEATURE_GROUP_ID>G1</FEATURE_GROUP_ID>"
                    "<FEATURE_GROUP_NAME>Theirs</FEATURE_GROUP_NAME><FEATURE_TEMPLATE><FT_NAME>Colour</FT_NAME>"
                    "</FEATURE_TEMPLATE></FEATURE_GROUP></FEATURE_SYSTEM>"));
  // Stands in for a new run. The first document entered Colour as a property made here, and with
  // that entry left the check below that Colour is not listed would fail.
  harness->values().listedProperties.clear();
  // Kept to show later that the second supplier uses this very row and not a new one under the
  // same name.
  const std::int32_t colour = PropertyId("Colour");

  harness->RegisterCatalog("ACME", 1, "CAT-1");
  ASSERT_TRUE(Parse("<FEATURE_SYSTEM><FEATURE_GROUP><FEATURE_GROUP_ID>G1</FEATURE_GROUP_ID>"
                    "<FEATURE_GROUP_NAME>Ours</FEATURE_GROUP_NAME><FEATURE_TEMPLATE><FT_NAME>Colour</FT_NAME>"
                    "</FEATURE_TEMPLATE><FEATURE_TEMPLATE><FT_NAME>Weight</FT_NAME></FEATURE_TEMPLATE>"
                    "</FEATURE_GROUP></FEATURE_SYSTEM>"));
  EXPECT_EQ(Count("PROPERTYGROUP"), 2);  // the same id for another supplier is a new group
  // Colour is shared and only Weight is new.
  EXPECT_EQ(Count("PROPERTY"), 2);
  EXPECT_EQ(PropertyId("Colour"), colour);
  EXPECT_EQ(harness->LogLinesWith("PROPERTY Colour already present."), 1);
  EXPECT_EQ(harness->values().listedProperties.count(colour), 0u);  // not made in this run
  EXPECT_EQ(harness->values().listedProperties.count(PropertyId("Weight")), 1u);
  const std::int32_t ours = db::LookupNumber("SELECT PROPERTYGROUPID FROM PROPERTYGROUP WHERE SUPPLIERID = ?",
                                             &harness->connection(), {std::int64_t{1}});
  // ACME's group maps both properties, the one it found and the one it made.
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM PROPSBYPROPGROUP WHERE PROPERTYGROUPID = ?", {std::int64_t{ours}}), 2);

  // The same group of the same supplier again is found, not inserted.
  harness->RegisterCatalog("ACME", 1, "CAT-2");
  // The group has no templates this time, so this also shows that its end alone is enough to look
  // it up.
  ASSERT_TRUE(Parse("<FEATURE_SYSTEM><FEATURE_GROUP><FEATURE_GROUP_ID>G1</FEATURE_GROUP_ID>"
                    "<FEATURE_GROUP_NAME>Ours</FEATURE_GROUP_NAME></FEATURE_GROUP></FEATURE_SYSTEM>"));
  EXPECT_EQ(Count("PROPERTYGROUP"), 2);
  EXPECT_EQ(harness->LogLinesWith("Property Group: Ours already present for supplier: ACME."), 1);
}

// A group this run makes answers whether a property is mapped to it from
// the run's own record: a template given twice is mapped once, as a group
// found in the database (the database answering) does.
TEST_P(PropertyWriterTest, ATemplateGivenTwiceInANewGroupIsMappedOnce) {
  const std::string twice =
      "<FEATURE_SYSTEM><FEATURE_GROUP><FEATURE_GROUP_ID>G1</FEATURE_GROUP_ID>"
      "<FEATURE_GROUP_NAME>Ours</FEATURE_GROUP_NAME><FEATURE_TEMPLATE><FT_NAME>Colour</FT_NAME></FEATURE_TEMPLATE>"
      "<FEATURE_TEMPLATE><FT_NAME>Weight</FT_NAME></FEATURE_TEMPLATE>"
      "<FEATURE_TEMPLATE><FT_NAME>Colour</FT_NAME></FEATURE_TEMPLATE></FEATURE_GROUP></FEATURE_SYSTEM>";
  harness->RegisterCatalog("ACME", 1, "CAT-1");
  ASSERT_TRUE(Parse(twice));
  // Three templates, but Colour comes twice. All three wait for the group's end and are saved
  // together, so the second Colour meets rows written a moment before, by the same save.
  EXPECT_EQ(Count("PROPERTY"), 2);
  EXPECT_EQ(Count("PROPSBYPROPGROUP"), 2);
  EXPECT_EQ(harness->LogLinesWith("PROPERTY Colour already present."), 1) << harness->LogText();
  EXPECT_EQ(harness->LogLinesWith("PROPERTY Colour already mapped to the PropertyGroup."), 1) << harness->LogText();

  // The same group found again: the database answers, with the same outcome.
  harness->values().runPropertyGroups.clear();
  // With the run's record of its own groups emptied just before, the answer about existing
  // mappings can no longer come from there.
  harness->RegisterCatalog("ACME", 1, "CAT-2");
  ASSERT_TRUE(Parse(twice));
  EXPECT_EQ(Count("PROPSBYPROPGROUP"), 2);
  // The log goes on over both loads: one line from the repeated Colour of the first, and two from
  // the second, where both Colour templates find the mapping. Weight comes once in each load and
  // is found only in the second, which makes one.
  EXPECT_EQ(harness->LogLinesWith("PROPERTY Colour already mapped to the PropertyGroup."), 3) << harness->LogText();
  EXPECT_EQ(harness->LogLinesWith("PROPERTY Weight already mapped to the PropertyGroup."), 1) << harness->LogText();
  EXPECT_EQ(harness->LogLinesWith("[ERROR]"), 0) << harness->LogText();
}

// Four tests count on this content: two groups and three templates, two of them free entries. Note
// is followed by white space after its start tag and Tight is not, so both forms are read from one
// text. The apostrophes in a group id, a group name and a property name test that such texts reach
// the tables whole. The unit and the system's name are there for the warnings they cause.
constexpr const char* kFeatureSystem = R"(<FEATURE_SYSTEM>
  <FEATURE_SYSTEM_NAME>FS</FEATURE_SYSTEM_NAME>
  <FEATURE_GROUP>
    <FEATURE_GROUP_ID>G'1</FEATURE_GROUP_ID>
    <FEATURE_GROUP_NAME>O'Neil tools</FEATURE_GROUP_NAME>
    <FEATURE_TEMPLATE type="free_entry">
      <FT_NAME>Note</FT_NAME>
      <FT_ORDER>2</FT_ORDER>
    </FEATURE_TEMPLATE>
    <FEATURE_TEMPLATE>
      <FT_NAME>Inch 1/2'</FT_NAME>
      <FT_UNIT>in</FT_UNIT>
      <FT_ORDER>1</FT_ORDER>
    </FEATURE_TEMPLATE>
  </FEATURE_GROUP>
  <FEATURE_GROUP>
    <FEATURE_GROUP_ID>G2</FEATURE_GROUP_ID>
    <FEATURE_GROUP_NAME>Second</FEATURE_GROUP_NAME>
    <FEATURE_TEMPLATE type="free_entry"><FT_NAME>Tight</FT_NAME></FEATURE_TEMPLATE>
  </FEATURE_GROUP>
</FEATURE_SYSTEM>)";

TEST_P(PropertyWriterTest, LoadingTheSameFeatureSystemTwiceInsertsNothingNew) {
  harness->RegisterCatalog("ACME", 1, "CAT-1", "1");
  ASSERT_TRUE(Parse(kFeatureSystem));
  EXPECT_EQ(Count("PROPERTYGROUP"), 2);
  EXPECT_EQ(Count("PROPERTY"), 3);
  EXPECT_EQ(Count("PROPSBYPROPGROUP"), 3);
  // Free entry from the start tag, whether white space follows it or not.
  EXPECT_EQ(DataType("Note"), 1);
  EXPECT_EQ(DataType("Tight"), 1);
  EXPECT_EQ(DataType("Inch 1/2'"), 3);
  // Only the system's name and a template's unit, which no column takes.
  EXPECT_EQ(harness->LogLinesWith("[WARNING]"), harness->LogLinesWith("the catalog's tables have no place for it."))
      << harness->LogText();
  EXPECT_EQ(harness->LogLinesWith("[WARNING] : Feature system: FEATURE_SYSTEM_NAME 'FS' is not loaded"), 1);

  // The next version of the same catalog: the groups hang on the supplier and not on the catalog
  // version, so they have to be found again.
  harness->RegisterCatalog("ACME", 1, "CAT-1", "2");
  ASSERT_TRUE(Parse(kFeatureSystem));
  EXPECT_EQ(Count("PROPERTYGROUP"), 2);
  EXPECT_EQ(Count("PROPERTY"), 3);
  EXPECT_EQ(Count("PROPSBYPROPGROUP"), 3);
  EXPECT_EQ(harness->LogLinesWith("Property Group: O'Neil tools already present for supplier: ACME."), 1);
  EXPECT_EQ(harness->LogLinesWith("Property Group: Second already present for supplier: ACME."), 1);
  EXPECT_EQ(harness->LogLinesWith("PROPERTY Inch 1/2' already present."), 1);
  // The full stop right after "present" leaves out the group lines, which go on with "for
  // supplier". One line remains for each of the three properties.
  EXPECT_EQ(harness->LogLinesWith("already present."), 3) << harness->LogText();
  EXPECT_EQ(harness->LogLinesWith("already mapped to the PropertyGroup."), 3);
  EXPECT_EQ(harness->LogLinesWith("[ERROR]"), 0) << harness->LogText();
}

TEST_P(PropertyWriterTest, AMinifiedFeatureSystemGivesTheSameRows) {
  harness->RegisterCatalog("ACME", 1);
  // Without white space between the tags no text comes between a template's start tag and its
  // name, so this covers the other way to the same data types.
  ASSERT_TRUE(Parse(testsupport::MinifyXml(kFeatureSystem)));
  EXPECT_EQ(DataType("Note"), 1);
  EXPECT_EQ(DataType("Tight"), 1);
  EXPECT_EQ(DataType("Inch 1/2'"), 3);
  EXPECT_EQ(Count("PROPSBYPROPGROUP"), 3);
  // Of the three properties only Inch 1/2' is listed, as the other two are free entries.
  EXPECT_EQ(harness->values().listedProperties.size(), 1u);
}

TEST_P(PropertyWriterTest, AFailedPropertyIsNotMappedAndTheRunGoesOn) {
  harness->RegisterCatalog("ACME", 1);
  // Dropped before the load, so each of the three templates fails to save its property while the
  // groups can still be written.
  harness->DropTable("PROPERTY");
  ASSERT_TRUE(Parse(kFeatureSystem));
  EXPECT_EQ(harness->LogLinesWith("Insertion of property:Note failed."), 1) << harness->LogText();
  // One line for each template: a property without an id cannot be mapped, and the failure of one
  // does not keep the next from being tried.
  EXPECT_EQ(harness->LogLinesWith("Insertion of record into PROPSBYPROPGROUP table failed."), 3);
  EXPECT_EQ(harness->LogLinesWith("PROPERTY Note is not mapped"), 1);
  EXPECT_EQ(Count("PROPSBYPROPGROUP"), 0);
  EXPECT_EQ(Count("PROPERTYGROUP"), 2);
  // A property is entered as waiting for a value only once it has been inserted.
  EXPECT_TRUE(harness->values().listedProperties.empty());
  // A failed property is logged but does not turn the run into a failed one, and the parser still
  // reads to the end.
  EXPECT_TRUE(harness->values().runSucceeded);
}

TEST_P(PropertyWriterTest, AFailedGroupIsLoggedWithItsName) {
  harness->RegisterCatalog("ACME", 1);
  harness->DropTable("PROPERTYGROUP");
  ASSERT_TRUE(Parse(kFeatureSystem));
  // Second has a single template and so a single save, which gives exactly one line. A group with
  // ten or more templates would be tried at each batch.
  EXPECT_EQ(harness->LogLinesWith("Insertion of propertygroup: Second failed."), 1) << harness->LogText();
  EXPECT_EQ(Count("PROPERTY"), 3);  // the templates are still saved
  // The properties are written, but there is no group that they could be mapped to.
  EXPECT_EQ(Count("PROPSBYPROPGROUP"), 0);
}

// Runs every TEST_P above once for each backend, so the expected counts and log lines have to hold
// for all of them alike.
INSTANTIATE_TEST_SUITE_P(Backends, PropertyWriterTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::features
