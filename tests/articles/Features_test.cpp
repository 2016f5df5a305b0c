// The feature writers on a real database of each backend: a refused value
// does not stop the article, and listed values are numbered on from the
// property's last number, whichever run made the property.
#include <gtest/gtest.h>

#include "articles/ArticleFeatures.h"
#include "articles/ArticleTestRun.h"

namespace zorvan::articles {
namespace {

using testing::ArticleTestRun;
using testsupport::BackendTest;

class FeaturesTest : public BackendTest {
 protected:
  // A property group of the test supplier with listed properties; their ids.
  static std::vector<std::int32_t> AddGroup(ArticleTestRun& run, const std::string& group,
                                            const std::vector<std::string>& properties) {
    db::Connection& c = run.connection();
    c.Execute("INSERT INTO PROPERTYGROUP(PROPERTYGROUPNAME,SUPPLIERID) VALUES(?,?)",
              {group, std::int64_t{ArticleTestRun::kPartnerId}});
    const auto groupId = db::LookupNumber("SELECT MAX(PROPERTYGROUPID) FROM PROPERTYGROUP", &c);
    std::vector<std::int32_t> ids;
    for (const auto& name : properties) {
      c.Execute("INSERT INTO PROPERTY(PROPERTYNAME,DATATYPE) VALUES(?,3)", {name});
      ids.push_back(db::LookupNumber("SELECT MAX(PROPERTYID) FROM PROPERTY", &c));
      c.Execute("INSERT INTO PROPSBYPROPGROUP(PROPERTYID,PROPERTYGROUPID) VALUES(?,?)",
                {std::int64_t{ids.back()}, std::int64_t{groupId}});
    }
    return ids;
  }
  static std::string Article(const std::string& aid, const std::string& features) {
    return "<T_NEW_CATALOG><ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid +
           "</SUPPLIER_AID><ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS>"
           "<ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>G</REFERENCE_FEATURE_GROUP_NAME>" + features +
           "</ARTICLE_FEATURES></ARTICLE></T_NEW_CATALOG>";
  }
  static std::string Feature(const std::string& name, const std::string& value) {
    return "<FEATURE><FNAME>" + name + "</FNAME><FVALUE>" + value + "</FVALUE></FEATURE>";
  }
};

TEST_P(FeaturesTest, ARefusedValueIsLoggedAndTheOtherFeaturesAreStillTried) {
  ArticleTestRun run(GetParam());
  AddGroup(run, "G", {"Colour", "Size"});
  run.Feed(Article("A-0", ""));
  ArticleRecord* record = run.record();
  ASSERT_NE(record, nullptr);
  // A block of two features for a product id that no PRODUCT row has, which
  // the database's foreign key refuses.
  ArticleFeatureGroup block(60, 60, 60, 60);
  for (const auto& [name, value] : {std::pair{"Colour", "red"}, std::pair{"Size", "L"}}) {
    block.SetText("FNAME", name, run.context().log);
    block.SetText("FVALUE", value, run.context().log);
    block.EndFeature();
  }
  block.SetText("REFERENCE_FEATURE_GROUP_NAME", "G", run.context().log);
  record->productId = 987654;
  const std::int32_t group = InsertProductFeatures(*record, &run.connection(), block);
  EXPECT_GT(group, 0);
  EXPECT_EQ(run.Count("PRODUCTPROPVALUE"), 0);
  const std::string log = run.LogText();
  std::size_t messages = 0;
  for (auto at = log.find("Insert failed for PRODUCTPROPVALUE for product id 987654."); at != std::string::npos;
       at = log.find("Insert failed for PRODUCTPROPVALUE for product id 987654.", at + 1))
    ++messages;
  EXPECT_EQ(messages, 2u) << log;
  // The transaction is still usable afterwards.
  run.Feed(Article("A-2", Feature("Size", "M")));
  EXPECT_EQ(run.Count("PRODUCTPROPVALUE"), 1);
}

TEST_P(FeaturesTest, ListedValuesContinueFromThePropertysLastNumber) {
  ArticleTestRun run(GetParam());
  const auto ids = AddGroup(run, "G", {"Colour", "Size", "Note"});
  // Colour was made by this run and has given 5 numbers; Size was made by an
  // earlier run, which listed M as its number 3; Note takes free values.
  run.values().listedProperties[ids[0]] = 5;
  run.connection().Execute("INSERT INTO PROPERTYENUM(PROPERTYID,SEQUENCEID,VALUE) VALUES(?,3,'M')",
                           {std::int64_t{ids[1]}});
  run.connection().Execute("UPDATE PROPERTY SET DATATYPE=1 WHERE PROPERTYID=?", {std::int64_t{ids[2]}});
  run.Feed(Article("A-1", Feature("Colour", "red") + Feature("Size", "L") + Feature("Note", "n1")));
  run.Feed(Article("A-2", Feature("Colour", "green") + Feature("Colour", "red") + Feature("Size", "XL")));
  run.Feed(Article("A-3", Feature("Colour", "red") + Feature("Size", "M") + Feature("Note", "n2")));
  EXPECT_EQ(run.Rows("SELECT P.PROPERTYNAME, E.SEQUENCEID, E.VALUE FROM PROPERTYENUM E, PROPERTY P "
                     "WHERE P.PROPERTYID = E.PROPERTYID ORDER BY 1, 2"),
            (std::vector<std::string>{"Colour|6|red", "Colour|7|green", "Size|3|M", "Size|4|L", "Size|5|XL"}));
  EXPECT_EQ(run.values().listedProperties.at(ids[0]), 7);
  EXPECT_EQ(run.values().listedProperties.at(ids[1]), 5);
  EXPECT_EQ(run.values().listedProperties.count(ids[2]), 0u);
  EXPECT_EQ(run.values().unlistedProperties.count(ids[2]), 1u);
  EXPECT_EQ(run.Count("PRODUCTPROPVALUE"), 8);
}

INSTANTIATE_TEST_SUITE_P(Backends, FeaturesTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
