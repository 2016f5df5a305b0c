// The store of references waiting for the end of the document: order, every
// reference of a product kept, dropping a product's references, texts kept exactly, the
// shared kinds, a failure in the middle of the drain, and memory that does not
// grow with the number of references.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bmecat/DeferredReferenceStore.h"
#include "support/Sanitizer.h"

namespace zorvan::bmecat {
namespace {

using Resolved = std::vector<std::pair<std::int32_t, std::string>>;

// A kind that notes each reference it resolves as "name:text|text|...".
class NotingKind : public DeferredReferenceKind {
 public:
  NotingKind(std::string name, Resolved& resolved) : name_(std::move(name)), resolved_(resolved) {}
  void Resolve(std::int32_t productId, const DeferredReferenceTexts& texts, db::Connection*) override {
    std::string noted = name_ + ":";
    for (std::size_t i = 0; i < texts.size(); ++i) noted += (i ? "|" : "") + texts[i];
    resolved_.emplace_back(productId, noted);
  }
  bool SameAs(const DeferredReferenceKind& other) const override {
    const auto* noting = dynamic_cast<const NotingKind*>(&other);
    return noting && noting->name_ == name_;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  Resolved& resolved_;
};

void DrainAll(DeferredReferenceStore& store) {
  store.Drain([](std::int32_t productId, DeferredReference& reference) { reference.Resolve(productId, nullptr); });
}

TEST(DeferredReferenceStore, DrainsInAscendingProductIdAndKeepsEveryReferenceOfAProductInOrder) {
  Resolved resolved;
  auto kind = std::make_shared<NotingKind>("k", resolved);
  DeferredReferenceStore store;
  const std::vector<std::pair<std::int32_t, std::string>> puts = {
      {30, "a"}, {10, "b"}, {-5, "negative"}, {20, "c"}, {10, "d"}, {2147483647, "max"}, {-2147483647 - 1, "min"},
      {10, "b"}};
  for (const auto& [id, text] : puts) store.Put(id, kind, {text});
  EXPECT_EQ(store.Size(), 8u);
  DrainAll(store);
  const Resolved expected = {{-2147483647 - 1, "k:min"}, {-5, "k:negative"}, {10, "k:b"}, {10, "k:d"},
                             {10, "k:b"},               {20, "k:c"},        {30, "k:a"}, {2147483647, "k:max"}};
  EXPECT_EQ(resolved, expected);
  EXPECT_TRUE(store.empty());
  // The store can be filled again after a drain.
  store.Put(1, kind, {"again"});
  DrainAll(store);
  EXPECT_EQ(resolved.back(), (std::pair<std::int32_t, std::string>{1, "k:again"}));
}

TEST(DeferredReferenceStore, DroppingAProductDropsAllItsReferencesAndNoOther) {
  Resolved resolved;
  auto kind = std::make_shared<NotingKind>("k", resolved);
  DeferredReferenceStore store;
  store.Drop(5);  // nothing kept yet
  for (const auto& [id, text] : std::vector<std::pair<std::int32_t, std::string>>{
           {5, "a"}, {6, "b"}, {5, "c"}, {4, "d"}, {5, "e"}})
    store.Put(id, kind, {text});
  store.Drop(5);
  EXPECT_EQ(store.Size(), 2u);
  store.Put(5, kind, {"f"});
  DrainAll(store);
  EXPECT_EQ(resolved, (Resolved{{4, "k:d"}, {5, "k:f"}, {6, "k:b"}}));
}

// One at a time from the front, as the map's extract did: a product's
// references in the order kept.
TEST(DeferredReferenceStore, ExtractTakesTheFirstReferenceOfTheLowestProduct) {
  Resolved resolved;
  auto kind = std::make_shared<NotingKind>("k", resolved);
  DeferredReferenceStore store;
  for (const auto& [id, text] : std::vector<std::pair<std::int32_t, std::string>>{{2, "a"}, {1, "b"}, {2, "c"}, {1, "d"}})
    store.Put(id, kind, {text});
  while (!store.empty()) {
    auto node = store.extract(store.begin());
    node.mapped()->Resolve(node.key(), nullptr);
  }
  EXPECT_EQ(resolved, (Resolved{{1, "k:b"}, {1, "k:d"}, {2, "k:a"}, {2, "k:c"}}));
}

TEST(DeferredReferenceStore, TextsComeBackExactly) {
  const std::vector<DeferredReferenceTexts> cases = {
      {},
      {""},
      {"", "", ""},
      {"A-1", "", "1.0"},
      {"O'Neil; DROP TABLE WAITING; --", "\"quoted\"", "%s %d"},
      {std::string(127, 'x'), std::string(128, 'y'), std::string(20000, 'z')},
      {std::string("nul\0inside", 10), "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"},
  };
  DeferredReferenceStore store;
  std::vector<DeferredReferenceTexts> seen;
  class Keeping : public DeferredReferenceKind {
   public:
    explicit Keeping(std::vector<DeferredReferenceTexts>& seen) : seen_(seen) {}
    void Resolve(std::int32_t, const DeferredReferenceTexts& texts, db::Connection*) override {
      seen_.push_back(texts);
    }
    bool SameAs(const DeferredReferenceKind&) const override { return true; }

   private:
    std::vector<DeferredReferenceTexts>& seen_;
  };
  auto kind = std::make_shared<Keeping>(seen);
  for (std::size_t i = 0; i < cases.size(); ++i) store.Put(static_cast<std::int32_t>(i), kind, cases[i]);
  DrainAll(store);
  EXPECT_EQ(seen, cases);
}

TEST(DeferredReferenceStore, EachReferenceIsResolvedByTheKindItWasKeptWith) {
  Resolved resolved;
  DeferredReferenceStore store;
  // "first" twice in a row is kept once; a kind that is the same as the one
  // before it resolves with that one.
  store.Put(1, std::make_shared<NotingKind>("first", resolved), {"x"});
  store.Put(2, std::make_shared<NotingKind>("first", resolved), {"y"});
  store.Put(3, std::make_shared<NotingKind>("second", resolved), {"z"});
  store.Put(0, std::make_shared<NotingKind>("first", resolved), {"w"});
  DrainAll(store);
  const Resolved expected = {{0, "first:w"}, {1, "first:x"}, {2, "first:y"}, {3, "second:z"}};
  EXPECT_EQ(resolved, expected);
}

TEST(DeferredReferenceStore, AFailureInTheDrainLeavesOnlyTheReferencesNotHandedOver) {
  Resolved resolved;
  auto kind = std::make_shared<NotingKind>("k", resolved);
  DeferredReferenceStore store;
  for (std::int32_t id = 1; id <= 1200; ++id) store.Put(id, kind, {std::to_string(id)});
  // The failure falls past the first batch read back.
  EXPECT_THROW(store.Drain([&](std::int32_t id, DeferredReference& reference) {
    if (id == 700) throw std::runtime_error("refused");
    reference.Resolve(id, nullptr);
  }),
               std::runtime_error);
  EXPECT_EQ(resolved.size(), 699u);
  EXPECT_EQ(store.Size(), 500u);
  resolved.clear();
  DrainAll(store);
  ASSERT_EQ(resolved.size(), 500u);
  EXPECT_EQ(resolved.front().first, 701);
  EXPECT_EQ(resolved.back().first, 1200);
}

TEST(DeferredReferenceStore, ClearDropsEverything) {
  Resolved resolved;
  DeferredReferenceStore store;
  store.Put(5, std::make_shared<NotingKind>("k", resolved), {"a"});
  store.clear();
  EXPECT_TRUE(store.empty());
  DrainAll(store);
  EXPECT_TRUE(resolved.empty());
}

// The resident set of this process, in KiB.
long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(DeferredReferenceStore, ManyReferencesWaitOutsideTheProcessMemory) {
  constexpr std::int32_t kCount = 300000;
  const std::string text(100, 'r');  // 30 MB of texts in all
  std::int64_t resolvedCount = 0;
  std::int32_t last = -1;
  bool ascending = true;
  class Counting : public DeferredReferenceKind {
   public:
    Counting(std::int64_t& count, std::int32_t& lastId, bool& inOrder) : count_(count), last_(lastId), inOrder_(inOrder) {}
    void Resolve(std::int32_t productId, const DeferredReferenceTexts& texts, db::Connection*) override {
      if (productId <= last_ || texts.size() != 2 || texts[1] != std::to_string(productId)) inOrder_ = false;
      last_ = productId;
      ++count_;
    }
    bool SameAs(const DeferredReferenceKind&) const override { return true; }

   private:
    std::int64_t& count_;
    std::int32_t& last_;
    bool& inOrder_;
  };
  DeferredReferenceStore store;
  auto kind = std::make_shared<Counting>(resolvedCount, last, ascending);
  const long before = ResidentKib();
  ASSERT_GT(before, 0);
  // Kept in a scattered order, as references of products met in any order.
  for (std::int32_t i = 0; i < kCount; ++i) {
    const std::int32_t id = static_cast<std::int32_t>((static_cast<std::int64_t>(i) * 7919) % kCount);
    store.Put(id, kind, {text, std::to_string(id)});
  }
  const long filled = ResidentKib();
  // The sanitizer's quarantine keeps freed memory resident: no bound there.
  if (!testsupport::kAddressSanitizerBuild) {
    EXPECT_LT(filled - before, 16 * 1024) << "resident set grew from " << before << " KiB to " << filled << " KiB";
  }
  DrainAll(store);
  EXPECT_EQ(resolvedCount, kCount);
  EXPECT_TRUE(ascending);
  EXPECT_TRUE(store.empty());
  if (!testsupport::kAddressSanitizerBuild) {
    EXPECT_LT(ResidentKib() - before, 16 * 1024);
  }
}

}  // namespace
}  // namespace zorvan::bmecat
