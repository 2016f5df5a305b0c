// The section store: which pending objects each kind makes and releases, which
// getters answer for the current kind, and how SaveAll saves them.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bmecat/CatalogStore.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"

namespace zorvan::bmecat {
namespace {

// What the test's pending objects did: which were made, saved and deleted.
struct Journal {
  int alive = 0;
  int made = 0;
  std::vector<std::string> saved;  // names in save order
  std::vector<std::pair<db::Connection*, db::Connection*>> connections;
};

class Recorded : public PendingObject {
 public:
  Recorded(Journal& journal, std::string name, bool fails = false)
      : journal_(journal), name_(std::move(name)), fails_(fails) {
    ++journal_.alive;
    ++journal_.made;
  }
  ~Recorded() override { --journal_.alive; }
  Result Save(db::Connection* catalog, db::Connection* common) override {
    journal_.saved.push_back(name_);
    journal_.connections.emplace_back(catalog, common);
    if (fails_) throw std::runtime_error("save of " + name_ + " failed");
    return E_FAIL;  // a returned code is not looked at
  }
  const std::string& name() const { return name_; }

 private:
  Journal& journal_;
  std::string name_;
  bool fails_;
};

std::string NameOf(const PendingObject* object) {
  return object ? static_cast<const Recorded*>(object)->name() : "none";
}

class CatalogStoreTest : public testing::Test {
 protected:
  CatalogStoreTest() : store_(sizes_, slots_) {
    const char* names[] = {"", "features", "article", "header", "group", "map"};
    for (int kind = 1; kind <= 5; ++kind) {
      std::string base = names[kind];
      store_.SetFactory(kind, [this, base](db::ColumnSizes&) -> std::unique_ptr<PendingObject> {
        const int n = ++serial_[base];
        const std::string name = base == "group" ? base + std::to_string(n) : base;
        if (base == "group" && n == failingGroup_) throw std::bad_alloc();
        return std::make_unique<Recorded>(journal_, name, name == raisingName_);
      });
    }
  }

  // The object each getter answers, by kind, as text.
  std::vector<std::string> Visible() const {
    std::string groups;
    for (const auto& slot : store_.GetGroups()) groups += NameOf(slot.get()) + ",";
    return {NameOf(store_.GetFeatureSystem()), NameOf(store_.GetArticle()), NameOf(store_.GetHeader()),
            groups, NameOf(store_.GetGroupMap())};
  }

  Journal journal_;
  db::ColumnSizes sizes_;
  db::ConnectionSlots slots_;
  std::map<std::string, int> serial_;
  int failingGroup_ = 0;
  std::string raisingName_;
  CatalogStore store_;
};

TEST_F(CatalogStoreTest, GettersAnswerOnlyForTheCurrentKindAndTheHeaderAlways) {
  const std::string tenGroups = "group1,group2,group3,group4,group5,group6,group7,group8,group9,group10,";
  struct Case {
    int kind;
    std::vector<std::string> visible;  // features, article, header, groups, map
  };
  // Made in this order; the header, made first, stays visible throughout.
  const Case cases[] = {
      {3, {"none", "none", "header", "", "none"}},
      {1, {"features", "none", "header", "", "none"}},
      {4, {"none", "none", "header", tenGroups, "none"}},
      {2, {"none", "article", "header", "", "none"}},
      {5, {"none", "none", "header", "", "map"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(store_.CreateSectionObjects(c.kind), S_OK) << c.kind;
    EXPECT_EQ(store_.GetCurrentKind(), c.kind);
    EXPECT_EQ(Visible(), c.visible) << "after making kind " << c.kind;
  }
  EXPECT_EQ(journal_.alive, 1 + 1 + 10 + 1 + 1);
}

TEST_F(CatalogStoreTest, KindOutsideOneToFiveFailsAndChangesNothing) {
  ASSERT_EQ(store_.CreateSectionObjects(2), S_OK);
  for (int kind : {0, -1, 6, 100}) {
    EXPECT_EQ(store_.CreateSectionObjects(kind), E_FAIL) << kind;
    EXPECT_EQ(store_.GetCurrentKind(), 2);
    EXPECT_EQ(NameOf(store_.GetArticle()), "article");
  }
  EXPECT_EQ(journal_.made, 1);
}

TEST_F(CatalogStoreTest, KindWithoutFactoryFails) {
  CatalogStore bare(sizes_, slots_);
  EXPECT_EQ(bare.CreateSectionObjects(3), E_FAIL);
  EXPECT_EQ(bare.GetCurrentKind(), 0);
  EXPECT_EQ(bare.GetHeader(), nullptr);
}

TEST_F(CatalogStoreTest, ReleaseDeletesTheObjectsOfItsKindAndThoseThatFollowIt) {
  // Which of the five objects survive ReleaseSectionObjects(kind), with every
  // kind made beforehand (alive counts: features 1, article 1, header 1, groups 10, map 1).
  struct Case {
    int kind;
    int aliveAfter;
    bool article;  // the article is still there (the current kind is 2)
  };
  const Case cases[] = {
      {1, 13, true},
      {2, 2, false},   // the article takes the groups and the map with it
      {3, 14, true},   // the header stays for the whole run
      {4, 3, true},    // the groups take the map with them
      {5, 13, true},
      {0, 14, true},
      {9, 14, true},
  };
  for (const auto& c : cases) {
    Journal journal;
    db::ColumnSizes sizes;
    db::ConnectionSlots slots;
    CatalogStore store(sizes, slots);
    for (int kind = 1; kind <= 5; ++kind)
      store.SetFactory(kind, [&journal](db::ColumnSizes&) { return std::make_unique<Recorded>(journal, "x"); });
    for (int kind : {3, 1, 4, 5, 2}) ASSERT_EQ(store.CreateSectionObjects(kind), S_OK);
    store.ReleaseSectionObjects(c.kind);
    EXPECT_EQ(journal.alive, c.aliveAfter) << "release of kind " << c.kind;
    EXPECT_NE(store.GetHeader(), nullptr) << c.kind;
    EXPECT_EQ(store.GetArticle() != nullptr, c.article) << c.kind;
  }
}

TEST_F(CatalogStoreTest, HeaderSurvivesEveryLaterSection) {
  ASSERT_EQ(store_.CreateSectionObjects(3), S_OK);
  PendingObject* header = store_.GetHeader();
  for (int kind : {1, 4, 2, 5}) {
    ASSERT_EQ(store_.CreateSectionObjects(kind), S_OK);
    store_.ReleaseSectionObjects(kind);
    EXPECT_EQ(store_.GetHeader(), header);
  }
  store_.ReleaseSectionObjects(3);
  EXPECT_EQ(store_.GetHeader(), header);
}

TEST_F(CatalogStoreTest, SaveAllSavesTheCurrentKindsObjectsWithTheRunsConnections) {
  // Two distinct addresses stand in for the two connections: the store only
  // hands them on.
  alignas(void*) unsigned char catalogTag[1], commonTag[1];
  slots_.catalog = reinterpret_cast<db::Connection*>(catalogTag);
  slots_.common = reinterpret_cast<db::Connection*>(commonTag);

  store_.SaveAll();  // nothing made yet: nothing saved
  EXPECT_TRUE(journal_.saved.empty());

  ASSERT_EQ(store_.CreateSectionObjects(3), S_OK);
  ASSERT_EQ(store_.CreateSectionObjects(4), S_OK);
  store_.SaveAll();
  const std::vector<std::string> groups = {"group1", "group2", "group3", "group4", "group5",
                                           "group6", "group7", "group8", "group9", "group10"};
  EXPECT_EQ(journal_.saved, groups);  // all ten, in slot order; not the header
  for (const auto& [catalog, common] : journal_.connections) {
    EXPECT_EQ(catalog, slots_.catalog);
    EXPECT_EQ(common, slots_.common);
  }

  // Saving does not empty the store: a second save writes the objects again.
  journal_.saved.clear();
  ASSERT_EQ(store_.CreateSectionObjects(2), S_OK);
  store_.SaveAll();
  store_.SaveAll();
  EXPECT_EQ(journal_.saved, (std::vector<std::string>{"article", "article"}));
  EXPECT_NE(store_.GetArticle(), nullptr);
}

TEST_F(CatalogStoreTest, SaveAllWithTheHeaderCurrentSavesOnlyTheHeader) {
  ASSERT_EQ(store_.CreateSectionObjects(1), S_OK);
  ASSERT_EQ(store_.CreateSectionObjects(3), S_OK);
  store_.SaveAll();
  EXPECT_EQ(journal_.saved, std::vector<std::string>{"header"});
}

TEST_F(CatalogStoreTest, FailureRaisedBySaveStopsTheLoopAndIsRaisedOn) {
  raisingName_ = "group3";
  ASSERT_EQ(store_.CreateSectionObjects(4), S_OK);
  EXPECT_THROW(store_.SaveAll(), std::runtime_error);
  EXPECT_EQ(journal_.saved, (std::vector<std::string>{"group1", "group2", "group3"}));
  EXPECT_EQ(journal_.alive, 10);  // the batch stays in the store
}

TEST_F(CatalogStoreTest, OutOfMemoryInAGroupBatchDeletesTheGroupsMadeSoFar) {
  ASSERT_EQ(store_.CreateSectionObjects(2), S_OK);
  failingGroup_ = 5;
  EXPECT_EQ(store_.CreateSectionObjects(4), E_OUTOFMEMORY);
  EXPECT_EQ(journal_.alive, 1);  // only the article; groups 1 to 4 are gone again
  EXPECT_EQ(store_.GetCurrentKind(), 2);
  EXPECT_NE(store_.GetArticle(), nullptr);
  EXPECT_TRUE(store_.GetGroups().empty());
}

TEST_F(CatalogStoreTest, DestroyingTheStoreDeletesEveryObject) {
  Journal journal;
  {
    db::ColumnSizes sizes;
    db::ConnectionSlots slots;
    CatalogStore store(sizes, slots);
    for (int kind = 1; kind <= 5; ++kind)
      store.SetFactory(kind, [&journal](db::ColumnSizes&) { return std::make_unique<Recorded>(journal, "x"); });
    for (int kind = 1; kind <= 5; ++kind) ASSERT_EQ(store.CreateSectionObjects(kind), S_OK);
    EXPECT_EQ(journal.alive, 14);
  }
  EXPECT_EQ(journal.alive, 0);
}

TEST_F(CatalogStoreTest, MakingAKindAgainReplacesItsObjects) {
  ASSERT_EQ(store_.CreateSectionObjects(2), S_OK);
  ASSERT_EQ(store_.CreateSectionObjects(2), S_OK);
  EXPECT_EQ(journal_.alive, 1);  // the first article was deleted
  EXPECT_EQ(journal_.made, 2);
  EXPECT_NE(store_.GetArticle(), nullptr);
}

}  // namespace
}  // namespace zorvan::bmecat
